#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

// One user's split tunnel: which mode, and the desktop application ids it names.
struct SplitChoice {
    enum class Mode { off, exclude, only };
    Mode mode = Mode::off;
    QStringList apps;

    bool operator==(const SplitChoice &) const = default;
};

namespace SplitChoiceText {
QString modeName(SplitChoice::Mode mode);
// The mode a client named, or none.
std::optional<SplitChoice::Mode> modeFrom(const QString &name);
}  // namespace SplitChoiceText

// Every user's choice, in `split-tunnel.json` beside the intent file: kept across the
// service's restarts and the machine's reboots. Written by root for root alone (0600, in
// the service's 0700 state folder); on reading, a file that is not root's own regular file,
// or that others may read or write, or that does not parse, counts as no choice at all:
// every app then goes through the tunnel, the side that leaks nothing.
class SplitChoiceFile
{
public:
    static constexpr int maxUsers = 64;
    static constexpr int maxApps = 64;

    explicit SplitChoiceFile(const QString &stateDir);

    QMap<uid_t, SplitChoice> load(QString *problem = nullptr) const;
    // An error text, or empty once the file is on disk. Users whose mode is off are left out.
    QString save(const QMap<uid_t, SplitChoice> &choices) const;
    QString path() const { return m_path; }

private:
    QString m_path;
};

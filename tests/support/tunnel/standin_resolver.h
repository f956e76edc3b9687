#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A DNS resolver inside a network namespace that knows one name (standin_resolver.py), for
// the life of this object; the test decides the address that name has.
class StandinResolver
{
public:
    StandinResolver() = default;
    ~StandinResolver();
    StandinResolver(const StandinResolver &) = delete;
    StandinResolver &operator=(const StandinResolver &) = delete;

    // Listens on `address`:53 in `netns`, answering `name` with `answer` (or, when `answer`
    // is "silent", no question at all). Returns an error text, empty once it listens.
    QString start(const QString &netns, const QString &address, const QString &name, const QString &answer);
    // From the next question on, `name` has this address.
    bool setAnswer(const QString &answer);
    // One line per question it got: "asked <name> <type> from <address>".
    QByteArray questions();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_output;
};

#pragma once
#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

// One server entry, as the program stores it ("currentNode"), sends it to the tunnel service
// and lists it: a provider's server is its probe line (the endpoint, "host:port"), "#" and
// its place 1..10 in the probed list ("192.0.2.7:443#4"); an own server is "own:" and its id.
// Every part of an entry is read and made here.
class ServerEntry
{
public:
    ServerEntry() = default;
    explicit ServerEntry(QString text)
        : m_text(std::move(text))
    {
    }
    static ServerEntry provider(const QString &probeLine, int place);
    static ServerEntry own(const QString &id) { return ServerEntry(ownPrefix + id); }

    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    bool isOwn() const { return m_text.startsWith(ownPrefix); }
    // An own server's id; empty for a provider's.
    QString ownId() const { return isOwn() ? m_text.mid(ownPrefix.size()) : QString(); }
    // What the WireGuard endpoint line takes: the text before the first "#"; empty for an own
    // server, which brings its own configuration.
    QString endpoint() const { return isOwn() ? QString() : m_text.section(u'#', 0, 0); }
    // The text after the last "#" as an integer, or nothing.
    std::optional<int> number() const;
    // A provider's row label: "#" + the text after the last ".", every ":" replaced by "#":
    // 192.0.2.7:443#4 → #7#443#4.
    QString label() const;
    // The row's signal: green for numbers up to 7, amber otherwise.
    QColor signalColour() const;

    friend bool operator==(const ServerEntry &, const ServerEntry &) = default;

private:
    inline static const QString ownPrefix = QStringLiteral("own:");
    QString m_text;
};

// The probed list of the provider's servers.
namespace ServerEntries {
constexpr int listSize = 10;
constexpr int premiumCount = 7;  // entries 1..7 are the premium group, 8..10 the free one

inline const QColor premiumSignal = QColor(0xFF4CAF50);  // green
inline const QColor freeSignal = QColor(0xFFFFB300);     // amber

// The probe's text: trailing white space removed, split at every "\n" (a carriage return
// stays part of its line).
QStringList probeLines(const QString &text);
// Line i becomes the entry of line i at place i + 1, as text.
QStringList tagged(const QStringList &lines);
}  // namespace ServerEntries

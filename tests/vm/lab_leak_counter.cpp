/*
 * Loads an nftables table into the peer's namespace and reads its named counters back to tell what
 * arrived from the guest encrypted, through the tunnel or in the clear. start() has to succeed
 * before the other calls have a table to work on. After that the kernel does the counting, and
 * reset() and read() only run nft against the same table. The counter names written into the
 * ruleset are the ones read() looks for, so both change together.
 */
#include "lab_leak_counter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {
const QString table = QStringLiteral("vmleakcount");

// Gives back nft's output when it succeeded and its error text when it did not, so a caller that
// must tell them apart passes `ok`.
QString nft(const QString &netns, const QStringList &arguments, const QByteArray &input = {}, bool *ok = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("ip"),
                  QStringList{QStringLiteral("netns"), QStringLiteral("exec"), netns, QStringLiteral("nft")}
                      + arguments);
    process.write(input);
    // "nft -f -" reads its ruleset up to the end of input, so without this it would wait until the
    // timeout.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    const bool succeeded = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = succeeded;
    return QString::fromUtf8(succeeded ? process.readAllStandardOutput() : process.readAllStandardError());
}
}  // namespace

LabLeakCounter::LabLeakCounter(QString peerNamespace, QString link, QString tunnel, QStringList endpoints)
    : m_namespace(std::move(peerNamespace))
    , m_link(std::move(link))
    , m_tunnel(std::move(tunnel))
    , m_endpoints(std::move(endpoints))
{
}

QString LabLeakCounter::start()
{
    // Each packet gets one verdict: the first rule that names it counts it and ends the chain.
    // The clear ones by kind too, so a failure says what left.
    const QString in = QStringLiteral("iifname \"%1\" ").arg(m_link);
    const QString tunnel = QStringLiteral("iifname \"%1\" ").arg(m_tunnel);
    const QString dns = QStringLiteral("meta l4proto { tcp, udp } th dport 53 ");
    QString encrypted;
    for (const QString &endpoint : m_endpoints)
        encrypted += QStringLiteral("\t\t%1ip daddr %2 udp dport %3 counter name encrypted accept\n")
                         .arg(in, endpoint.section(u':', 0, 0), endpoint.section(u':', 1, 1));
    // Naming the table before deleting it lets the delete succeed on the first load too, and a
    // later start() replaces the old table instead of adding its rules twice. The hook is
    // prerouting, so a packet counts on arrival, whether or not the peer has a use for it. In each
    // group the DNS rule stands before the general ones: a clear query to port 53 adds to
    // clear_dns and not to clear_udp.
    const QString ruleset = QStringLiteral(
                                "table inet %1\ndelete table inet %1\n"
                                "table inet %1 {\n"
                                "\tcounter encrypted { }\n\tcounter tunnel_dns { }\n\tcounter tunnel_other { }\n"
                                "\tcounter clear_dns { }\n\tcounter clear_tcp { }\n\tcounter clear_udp { }\n"
                                "\tcounter clear_icmp { }\n\tcounter clear_other { }\n"
                                "\tchain count {\n\t\ttype filter hook prerouting priority -400; policy accept;\n"
                                "%4"
                                "\t\t%3%5counter name tunnel_dns accept\n"
                                "\t\t%3counter name tunnel_other accept\n"
                                "\t\t%2%5counter name clear_dns accept\n"
                                "\t\t%2meta l4proto tcp counter name clear_tcp accept\n"
                                "\t\t%2meta l4proto udp counter name clear_udp accept\n"
                                "\t\t%2meta l4proto { icmp, icmpv6 } counter name clear_icmp accept\n"
                                "\t\t%2counter name clear_other accept\n"
                                "\t}\n}\n")
                                .arg(table, in, tunnel, encrypted, dns);
    bool ok = false;
    const QString answer = nft(m_namespace, {QStringLiteral("-f"), QStringLiteral("-")}, ruleset.toUtf8(), &ok);
    return ok ? QString() : QStringLiteral("the counting table was refused: ") + answer;
}

void LabLeakCounter::reset()
{
    // Zeroes the counters in place; the table and its rules stay loaded, so counting goes on
    // without another start().
    nft(m_namespace,
        {QStringLiteral("reset"), QStringLiteral("counters"), QStringLiteral("table"), QStringLiteral("inet"), table});
}

LabLeakCounter::Counts LabLeakCounter::read() const
{
    const QString json = nft(m_namespace,
                             {QStringLiteral("-j"), QStringLiteral("list"), QStringLiteral("counters"),
                              QStringLiteral("table"), QStringLiteral("inet"), table});
    Counts counts;
    const QJsonArray items
        = QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("nftables")).toArray();
    // The array also holds entries that are not counters, such as nft's own version information.
    // They give an empty name here and match nothing. The exact names are tested before the
    // "clear_" prefix, so clear_dns stays out of the sum: 4 DNS, 2 TCP, 3 UDP and 1 ICMP packets
    // in the clear give clearDns 4 and clearOther 6.
    for (const QJsonValue &item : items) {
        const QJsonObject counter = item.toObject().value(QStringLiteral("counter")).toObject();
        const QString name = counter.value(QStringLiteral("name")).toString();
        const qint64 packets = counter.value(QStringLiteral("packets")).toInteger();
        if (name == u"encrypted")
            counts.encrypted = packets;
        else if (name == u"tunnel_dns")
            counts.tunnelDns = packets;
        else if (name == u"tunnel_other")
            counts.tunnelOther = packets;
        else if (name == u"clear_dns")
            counts.clearDns = packets;
        else if (name.startsWith(QStringLiteral("clear_")))
            counts.clearOther += packets;
    }
    return counts;
}

QString LabLeakCounter::clearDetails() const
{
    // Without -j nft prints plain text for a person to read. It keeps apart the TCP, UDP, ICMP and
    // other counters that read() adds into one number.
    return nft(
        m_namespace,
        {QStringLiteral("list"), QStringLiteral("counters"), QStringLiteral("table"), QStringLiteral("inet"), table});
}

QString LabLeakCounter::Counts::describe() const
{
    return QStringLiteral("encrypted %1, through the tunnel %2 DNS and %3 other, in the clear %4 DNS and %5 other")
        .arg(encrypted)
        .arg(tunnelDns)
        .arg(tunnelOther)
        .arg(clearDns)
        .arg(clearOther);
}

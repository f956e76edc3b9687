/*
 * Answers DNS questions under one zone with the address of whoever asked, so the answer itself
 * shows which resolver carried the question. Each waiting datagram goes from onReadyRead() to the
 * static reply(), which checks the header, lets questionName() parse the name and builds the
 * response around the query's own id and question bytes. Nothing passes from one question to the
 * next but the count of answers.
 */
#include "leak_dns_service.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>

namespace {
constexpr int headerBytes = 12;
constexpr quint16 typeA = 1;
constexpr quint16 typeAaaa = 28;
constexpr quint16 classIn = 1;
constexpr quint8 rcodeRefused = 5;

// The caller must have checked that two bytes exist at this offset.
quint16 read16(const QByteArray &bytes, qsizetype at)
{
    return qFromBigEndian<quint16>(bytes.constData() + at);
}

void append16(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value >> 8)).append(char(value & 0xff));
}

// The question's name in dotted form, lower case, and where the question's type starts;
// nothing for a compressed, over-long or cut-off name (a question never compresses).
std::optional<std::pair<QString, qsizetype>> questionName(const QByteArray &query)
{
    QString name;
    qsizetype at = headerBytes;
    while (true) {
        if (at >= query.size())
            return std::nullopt;
        const int length = quint8(query[at]);
        ++at;
        if (length == 0)
            break;
        // A compression pointer's first byte is 0xc0 or more, so the limit of 63 rejects it too.
        // From offset 12, the labels "a", "leak" and "test" give "a.leak.test", with the type at
        // offset 25.
        if (length > 63 || at + length > query.size() || name.size() + length > 253)
            return std::nullopt;
        if (!name.isEmpty())
            name += u'.';
        name += QString::fromLatin1(query.constData() + at, length).toLower();
        at += length;
    }
    return std::pair(name, at);
}
}  // namespace

LeakDnsService::LeakDnsService(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_socket(new QUdpSocket(this))
{
    m_options.zone = m_options.zone.toLower();
    // A failed bind leaves the object usable but deaf, so callers must ask isListening().
    if (!m_socket->bind(m_options.address, m_options.port))
        m_error = m_socket->errorString();
    connect(m_socket, &QUdpSocket::readyRead, this, &LeakDnsService::onReadyRead);
}

bool LeakDnsService::isListening() const
{
    return m_socket->state() == QAbstractSocket::BoundState;
}

std::optional<QByteArray> LeakDnsService::reply(const QByteArray &query, const QHostAddress &asker, const QString &zone)
{
    if (query.size() < headerBytes || query.size() > 512)
        return std::nullopt;
    // The additional count at offset 10 is not examined, so a query with an EDNS record is still
    // answered, without that record.
    const quint16 flags = read16(query, 2);
    // A query (not a reply), standard opcode, exactly one question and nothing else.
    if ((flags & 0x8000) || ((flags >> 11) & 0xf) != 0 || read16(query, 4) != 1 || read16(query, 6) != 0
        || read16(query, 8) != 0)
        return std::nullopt;
    const auto question = questionName(query);
    if (!question || question->second + 4 > query.size())
        return std::nullopt;
    const auto &[name, typeAt] = *question;
    const quint16 type = read16(query, typeAt);
    const quint16 klass = read16(query, typeAt + 2);
    const qsizetype questionEnd = typeAt + 4;

    // The leading dot keeps out both "leak.test" itself and "xleak.test" for the zone "leak.test".
    // The name is already lower case, so the zone must be too.
    const bool inZone = name.endsWith(u'.' + zone) && name.size() > zone.size() + 1;
    // An IPv4-mapped IPv6 asker counts as IPv4 and gets an A record.
    const QHostAddress plainAsker = asker.toIPv4Address() ? QHostAddress(asker.toIPv4Address()) : asker;
    const bool v4 = plainAsker.protocol() == QAbstractSocket::IPv4Protocol;
    const bool answers = inZone && klass == classIn && ((type == typeA && v4) || (type == typeAaaa && !v4));

    QByteArray out = query.left(2);  // the id
    // A reply, the question's opcode and RD echoed, authoritative; the code set below.
    const quint8 code = inZone ? 0 : rcodeRefused;
    // With RD set, this gives 0x8500 inside the zone and 0x8505 for a refusal. A name in the zone
    // asked for another type gets code 0 and no answer record.
    append16(out, quint16(0x8400 | (flags & 0x0100) | code));
    append16(out, 1);
    append16(out, answers ? 1 : 0);
    append16(out, 0);
    append16(out, 0);
    out += query.mid(headerBytes, questionEnd - headerBytes);
    if (answers) {
        // The value 0xc00c points to offset 12, where the copied question begins.
        append16(out, 0xc000 | headerBytes);  // the question's name
        append16(out, type);
        append16(out, classIn);
        out.append(QByteArray(4, '\0'));  // TTL 0: every question is a fresh one
        if (v4) {
            append16(out, 4);
            const quint32 address = plainAsker.toIPv4Address();
            out.append(char(address >> 24))
                .append(char(address >> 16))
                .append(char(address >> 8))
                .append(char(address));
        } else {
            append16(out, 16);
            const Q_IPV6ADDR address = plainAsker.toIPv6Address();
            out.append(reinterpret_cast<const char *>(address.c), 16);
        }
    }
    return out;
}

void LeakDnsService::onReadyRead()
{
    while (m_socket->hasPendingDatagrams()) {
        // Reading at most 512 bytes would cut an over-long query down to a size that reply()
        // accepts.
        const QNetworkDatagram datagram = m_socket->receiveDatagram(4096);
        const std::optional<QByteArray> answer = reply(datagram.data(), datagram.senderAddress(), m_options.zone);
        if (!answer)
            continue;
        m_socket->writeDatagram(*answer, datagram.senderAddress(), quint16(datagram.senderPort()));
        ++m_answered;
    }
}

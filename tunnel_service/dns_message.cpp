/*
 * Writes DNS questions and reads the replies to them. Both directions turn the host into labels
 * the same way, so the question echoed in a reply can be compared with the one sent. A reply
 * passes through a bounds-checked reader whose failure is permanent, first the header, then the
 * question, then the answer records. Only when all of them have parsed is the chain of aliases
 * walked and the addresses picked out.
 */
#include "dns_message.h"

#include <QUrl>
#include <QtEndian>
#include <algorithm>
#include <optional>

namespace {
constexpr int headerSize = 12;
constexpr quint16 classInternet = 1;
constexpr quint16 typeCname = 5;
constexpr quint16 recursionDesired = 0x0100;
constexpr quint16 isResponse = 0x8000;
constexpr quint16 truncated = 0x0200;
constexpr quint16 responseCodeMask = 0x000f;
constexpr int maxNameLength = 253;
constexpr int maxLabelLength = 63;
// Compression pointers followed while reading one name: more means a loop.
constexpr int maxPointers = 16;
// CNAMEs followed from the asked name: resolvers put whole chains into one answer.
constexpr int maxAliases = 8;

// The host as DNS labels, lower case; nullopt when it is no host name.
std::optional<QList<QByteArray>> labelsOf(const QString &host)
{
    // toAce() gives an empty result for a name it cannot encode, which the size check below turns
    // into nullopt.
    QByteArray ascii = QUrl::toAce(host);
    // One trailing dot only marks the name as absolute; left in, it would split into an empty last
    // label and be refused.
    if (ascii.endsWith('.'))
        ascii.chop(1);
    if (ascii.isEmpty() || ascii.size() > maxNameLength)
        return std::nullopt;
    QList<QByteArray> labels = ascii.toLower().split('.');
    for (const QByteArray &label : labels) {
        // An empty label comes from input such as "a..b". On the wire a zero length ends the name,
        // and the two top bits of a length byte mark a pointer, so 63 is the largest length that
        // fits.
        if (label.isEmpty() || label.size() > maxLabelLength)
            return std::nullopt;
        for (const char c : label) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
            if (!plain)
                return std::nullopt;
        }
    }
    return labels;
}

// Each label is preceded by its length and a zero byte ends the name: "vpn.example" becomes 3,
// "vpn", 7, "example", 0, which is 13 bytes. The cast to char relies on labelsOf() having limited
// the length.
QByteArray wireName(const QList<QByteArray> &labels)
{
    QByteArray name;
    for (const QByteArray &label : labels)
        name += char(label.size()) + label;
    return name + '\0';
}

// Reads big-endian numbers and names from a message, every access checked against its end.
class Reader
{
public:
    explicit Reader(const QByteArray &message)
        : m_data(message)
    {
    }

    // Once set, the failure stays, so callers can make several reads in a row and test once; until
    // then the zeros and empty values returned mean nothing.
    bool failed() const { return m_failed; }
    int position() const { return m_position; }
    void skip(int count) { m_position = fits(count) ? m_position + count : fail(); }

    quint16 number16()
    {
        if (!fits(2))
            return quint16(fail());
        const auto value = qFromBigEndian<quint16>(m_data.constData() + m_position);
        m_position += 2;
        return value;
    }

    QByteArray bytes(int count)
    {
        // fail() returns 0, so this is an empty array.
        if (!fits(count))
            return QByteArray(fail(), '\0');
        const QByteArray value = m_data.mid(m_position, count);
        m_position += count;
        return value;
    }

    // A name, lower case with dots, compression pointers followed (each only backwards).
    QByteArray name()
    {
        QByteArray text;
        int at = m_position;
        int resumeAt = -1;  // where reading goes on after the first pointer
        for (int pointers = 0;;) {
            if (at >= m_data.size())
                return failName();
            const auto length = quint8(m_data.at(at));
            if (length == 0) {
                ++at;
                break;
            }
            if ((length & 0xc0) == 0xc0) {
                // A pointer takes two bytes. The backwards check below does not bound the walk
                // alone: a label at 12 followed by a pointer at 14 back to 12 would come round
                // again, and this count ends it.
                if (at + 1 >= m_data.size() || ++pointers > maxPointers)
                    return failName();
                // The low 14 bits are an offset from the start of the message: the bytes c0 0c
                // give 12, the first byte after the header.
                const int target = ((length & 0x3f) << 8) | quint8(m_data.at(at + 1));
                if (target >= at)
                    return failName();  // only earlier names may be pointed at: no loops
                // Only the first pointer sets this, because the record goes on right after it,
                // however many jumps follow.
                if (resumeAt < 0)
                    resumeAt = at + 2;
                at = target;
                continue;
            }
            // Length bytes starting with the bits 01 or 10 are neither a label nor a pointer, so
            // they fail the read.
            if ((length & 0xc0) != 0 || at + 1 + length > m_data.size())
                return failName();
            if (!text.isEmpty())
                text += '.';
            text += m_data.mid(at + 1, length).toLower();
            if (text.size() > maxNameLength + 1)
                return failName();
            at += 1 + length;
        }
        m_position = resumeAt >= 0 ? resumeAt : at;
        return text;
    }

private:
    bool fits(int count) const { return !m_failed && count >= 0 && m_position + count <= m_data.size(); }
    int fail()
    {
        m_failed = true;
        return 0;
    }
    QByteArray failName()
    {
        fail();
        return {};
    }

    // A reference, not a copy: the message must outlive the reader.
    const QByteArray &m_data;
    int m_position = 0;
    bool m_failed = false;
};

struct Record {
    QByteArray owner;
    quint16 type = 0;
    QByteArray data;      // the address bytes
    QByteArray aliasFor;  // a CNAME's target
};
}  // namespace

QByteArray DnsMessage::query(quint16 id, const QString &host, RecordType type)
{
    const auto labels = labelsOf(host);
    if (!labels)
        return {};
    // The bytes not set below stay zero, which declares no answer, authority or additional
    // records.
    QByteArray message(headerSize, '\0');
    qToBigEndian<quint16>(id, message.data());
    qToBigEndian<quint16>(recursionDesired, message.data() + 2);
    qToBigEndian<quint16>(1, message.data() + 4);  // one question
    message += wireName(*labels);
    QByteArray tail(4, '\0');
    qToBigEndian<quint16>(quint16(type), tail.data());
    qToBigEndian<quint16>(classInternet, tail.data() + 2);
    return message + tail;
}

DnsMessage::Reply DnsMessage::readReply(const QByteArray &reply, quint16 id, const QString &host, RecordType type)
{
    const auto labels = labelsOf(host);
    if (!labels)
        return {};
    Reader reader(reply);
    const quint16 replyId = reader.number16();
    const quint16 flags = reader.number16();
    const quint16 questions = reader.number16();
    const quint16 answers = reader.number16();
    reader.skip(4);  // authority and additional records: not needed
    // Any reason to refuse gives the same default Reply, with valid false, so the caller can go on
    // waiting for a better one.
    if (reader.failed() || replyId != id || !(flags & isResponse) || (flags & truncated)
        || (flags & responseCodeMask) != 0 || questions != 1)
        return {};
    const QByteArray asked = QList<QByteArray>(*labels).join('.');
    // The operands run left to right, in the order the fields lie in the message. Both names are
    // lower case, so a server that changes the case of the echoed question still matches.
    if (reader.name() != asked || reader.number16() != quint16(type) || reader.number16() != classInternet)
        return {};

    QList<Record> records;
    // The count is the sender's claim; a reply with fewer records than it says fails on the first
    // missing one.
    for (int i = 0; i < answers && !reader.failed(); ++i) {
        Record record;
        record.owner = reader.name();
        record.type = reader.number16();
        const quint16 recordClass = reader.number16();
        reader.skip(4);  // time to live
        const quint16 length = reader.number16();
        const int dataStart = reader.position();
        // An alias target may be compressed with pointers to earlier parts of the message, so it
        // has to be read in place and not cut out as bytes.
        if (record.type == typeCname)
            record.aliasFor = reader.name();
        else
            record.data = reader.bytes(length);
        // What was read must fill the declared length exactly, or the next record would start at
        // the wrong byte. A target written as a lone pointer has length 2 and moves the position
        // by 2.
        if (reader.failed() || reader.position() != dataStart + length)
            return {};
        if (recordClass == classInternet)
            records << record;
    }
    if (reader.failed())
        return {};

    // From the asked name along its aliases; addresses count only for the name reached.
    QByteArray name = asked;
    for (int aliases = 0; aliases < maxAliases; ++aliases) {
        auto alias = std::find_if(records.cbegin(), records.cend(),
                                  [&](const Record &r) { return r.type == typeCname && r.owner == name; });
        if (alias == records.cend())
            break;
        name = alias->aliasFor;
    }
    // Valid with no addresses is a real result: the server answered, and the name has none of this
    // type.
    Reply result{true, {}};
    const int size = type == RecordType::a ? 4 : 16;
    for (const Record &record : std::as_const(records)) {
        // The size check also protects the conversion below, which reads 4 or 16 bytes from a bare
        // pointer. A record of the wrong size is passed over without spoiling the reply.
        if (record.owner != name || record.type != quint16(type) || record.data.size() != size)
            continue;
        const auto *bytes = reinterpret_cast<const quint8 *>(record.data.constData());
        // The quint32 constructor wants host byte order, while the 16-byte one takes the address
        // as it came.
        result.addresses << (type == RecordType::a ? QHostAddress(qFromBigEndian<quint32>(bytes))
                                                   : QHostAddress(bytes));
    }
    return result;
}

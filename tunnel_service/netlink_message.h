#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

// The netlink wire format as the kernel reads and writes it (linux/netlink.h): a message is
// a 16-byte header, a family header, then attributes of {length, type, payload} padded to
// 4 bytes, nested ones holding attributes of their own. Building and reading only; sending
// is NetlinkExchange's.

// One request as it goes to the kernel. Its buffer is reserved once at its largest and
// never moves, so a private key put in it lies nowhere else in memory, and it is wiped when
// the message goes. What would not fit, in the buffer or in a nest's 16-bit length, marks
// the whole message as not built.
class NetlinkMessage
{
public:
    static constexpr qsizetype capacity = 64 * 1024;

    NetlinkMessage(quint16 type, quint16 flags, quint32 sequence);
    ~NetlinkMessage();
    NetlinkMessage(const NetlinkMessage &) = delete;
    NetlinkMessage &operator=(const NetlinkMessage &) = delete;

    // The family's own header (genlmsghdr, ifinfomsg), right after the netlink header.
    void addFamilyHeader(QByteArrayView header) { append(header); }
    void add(quint16 type, QByteArrayView payload);
    void addU8(quint16 type, quint8 value) { add(type, QByteArrayView(&value, 1)); }
    void addU16(quint16 type, quint16 value);  // in host order, as the kernel's NLA_U16
    void addU32(quint16 type, quint32 value);
    void addString(quint16 type, const QByteArray &text);  // with its terminating NUL
    // A nest holds what is added until endNest(its beginNest's answer).
    qsizetype beginNest(quint16 type);
    void endNest(qsizetype start);

    bool built() const { return !m_overflow; }
    quint32 sequence() const { return m_sequence; }
    // The whole message with its length set; empty when not built.
    QByteArrayView bytes() const;

private:
    void append(QByteArrayView data);
    void setU16At(qsizetype at, quint16 value);

    QByteArray m_bytes;
    quint32 m_sequence;
    bool m_overflow = false;
};

// One attribute as read: its type without the nested and byte-order flags.
struct NetlinkAttribute {
    quint16 type = 0;
    QByteArrayView payload;

    std::optional<quint16> u16() const;
    std::optional<quint32> u32() const;
    std::optional<quint64> u64() const;
};

// The attributes in bytes, each length checked against what is there; nullopt when one is
// shorter than its header or longer than what holds it.
std::optional<QList<NetlinkAttribute>> readAttributes(QByteArrayView bytes);

// Reads the kernel's replies to one request, datagram by datagram: each message's length
// checked against what arrived, messages of another sequence number passed over, and the
// request's end found (its acknowledgement, or the end of a dump).
class NetlinkReplies
{
public:
    // A message that is neither acknowledgement, error nor end; false refuses it (and with
    // it the whole answer).
    using OnMessage = std::function<bool(quint16 type, QByteArrayView payload)>;
    enum class Progress { needMore, done, failed };

    NetlinkReplies(quint32 sequence, bool dump, OnMessage onMessage);
    Progress read(QByteArrayView datagram);
    // Why it failed: the kernel's error (errorNumber() then says which), or a reply that
    // makes no sense.
    QString error() const { return m_error; }
    int errorNumber() const { return m_errorNumber; }

private:
    Progress readOne(quint16 type, quint16 flags, QByteArrayView payload);
    Progress fail(const QString &error);
    Progress kernelError(int negated);

    quint32 m_sequence;
    bool m_dump;
    OnMessage m_onMessage;
    QString m_error;
    int m_errorNumber = 0;
    Progress m_progress = Progress::needMore;
};

// Overwrites bytes that held a secret so that no later read of freed memory finds them.
void wipeBytes(void *data, std::size_t size);

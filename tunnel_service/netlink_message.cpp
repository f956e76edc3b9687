/*
 * Builds netlink requests in one buffer and takes the kernel's replies apart. On the way out each
 * piece goes through append(), which pads it and keeps the message's length current; an overflow
 * sticks, and bytes() then gives nothing. On the way in, NetlinkReplies::read() splits a datagram
 * into messages and readOne() tells progress, end and failure apart, while readAttributes() splits
 * a run of attributes. Payloads are not copied: the views point into the caller's bytes, which
 * must outlive them.
 */
#include "netlink_message.h"

#include <cstring>
#include <linux/netlink.h>
#include <string.h>

namespace {
constexpr qsizetype headerSize = NLMSG_HDRLEN;
constexpr qsizetype attributeHeaderSize = NLA_HDRLEN;
constexpr int maxErrorNumber = 4095;  // the kernel's MAX_ERRNO
constexpr quint16 typeMask = quint16(
    ~(NLA_F_NESTED | NLA_F_NET_BYTEORDER));  // without NLA_F_NESTED and NLA_F_NET_BYTEORDER

// Copies instead of casting, as the offset may not be aligned for T. It checks no bounds: the
// caller makes sure that sizeof(T) bytes lie at that offset.
template <typename T>
T valueAt(QByteArrayView bytes, qsizetype at)
{
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}
}  // namespace

void wipeBytes(void *data, std::size_t size)
{
    if (data && size > 0)
        ::explicit_bzero(data, size);
}

NetlinkMessage::NetlinkMessage(quint16 type, quint16 flags, quint32 sequence)
    : m_sequence(sequence)
{
    m_bytes.reserve(capacity);
    nlmsghdr header{};
    header.nlmsg_type = type;
    header.nlmsg_flags = flags;
    header.nlmsg_seq = sequence;
    append(QByteArrayView(reinterpret_cast<const char *>(&header), sizeof header));
}

NetlinkMessage::~NetlinkMessage()
{
    wipeBytes(m_bytes.data(), std::size_t(m_bytes.size()));
}

// Adds the whole piece or nothing: 6 bytes take 8, the last two zero. After one overflow later
// pieces are dropped even if they would fit, so no message with a gap goes out.
void NetlinkMessage::append(QByteArrayView data)
{
    const qsizetype padded = NLMSG_ALIGN(data.size());
    if (m_overflow || m_bytes.size() + padded > capacity) {
        m_overflow = true;
        return;
    }
    m_bytes.append(data);
    m_bytes.append(padded - data.size(), '\0');
    // Setting the length after each piece spares a closing step: the constructor's header makes it
    // 16, a 4-byte family header after it 20.
    if (m_bytes.size() >= headerSize) {
        const quint32 length = quint32(m_bytes.size());
        std::memcpy(m_bytes.data() + offsetof(nlmsghdr, nlmsg_len), &length, sizeof length);
    }
}

void NetlinkMessage::setU16At(qsizetype at, quint16 value)
{
    std::memcpy(m_bytes.data() + at, &value, sizeof value);
}

void NetlinkMessage::add(quint16 type, QByteArrayView payload)
{
    // nla_len has 16 bits and counts its own 4-byte header, so the largest payload is 65531 bytes.
    if (attributeHeaderSize + payload.size() > 0xffff) {
        m_overflow = true;
        return;
    }
    nlattr header{};
    // The length leaves out the padding: a quint16 gives 6, though the attribute takes 8 bytes in
    // the buffer.
    header.nla_len = quint16(attributeHeaderSize + payload.size());
    header.nla_type = type;
    append(QByteArrayView(reinterpret_cast<const char *>(&header), sizeof header));
    append(payload);
}

void NetlinkMessage::addU16(quint16 type, quint16 value)
{
    add(type, QByteArrayView(reinterpret_cast<const char *>(&value), sizeof value));
}

void NetlinkMessage::addU32(quint16 type, quint32 value)
{
    add(type, QByteArrayView(reinterpret_cast<const char *>(&value), sizeof value));
}

void NetlinkMessage::addString(quint16 type, const QByteArray &text)
{
    add(type, QByteArrayView(text.constData(), text.size() + 1));  // QByteArray keeps a NUL after its data
}

// Returns the offset of the nest's header, whose length stays 0 until endNest() fills it in. An
// offset is all that is needed, since what is added later only follows it.
qsizetype NetlinkMessage::beginNest(quint16 type)
{
    const qsizetype start = m_bytes.size();
    nlattr header{};
    header.nla_type = type | NLA_F_NESTED;
    append(QByteArrayView(reinterpret_cast<const char *>(&header), sizeof header));
    return start;
}

void NetlinkMessage::endNest(qsizetype start)
{
    // Counts the nest's own header and the padding inside: one quint32 in it gives 4 + 8 = 12.
    const qsizetype length = m_bytes.size() - start;
    // The overflow has to be ruled out before writing: if beginNest() did not fit, there is no
    // header at start.
    if (m_overflow || length > 0xffff) {
        m_overflow = true;
        return;
    }
    setU16At(start + qsizetype(offsetof(nlattr, nla_len)), quint16(length));
}

QByteArrayView NetlinkMessage::bytes() const
{
    return m_overflow ? QByteArrayView() : QByteArrayView(m_bytes);
}

// Only an exact size counts, here and in the two below: a 4-byte payload asked for as u16 gives
// nullopt, not its first half.
std::optional<quint16> NetlinkAttribute::u16() const
{
    return payload.size() == sizeof(quint16) ? std::optional(valueAt<quint16>(payload, 0)) : std::nullopt;
}

std::optional<quint32> NetlinkAttribute::u32() const
{
    return payload.size() == sizeof(quint32) ? std::optional(valueAt<quint32>(payload, 0)) : std::nullopt;
}

std::optional<quint64> NetlinkAttribute::u64() const
{
    return payload.size() == sizeof(quint64) ? std::optional(valueAt<quint64>(payload, 0)) : std::nullopt;
}

// Splits one level only; a nest's payload needs a call of its own. Empty input gives an empty
// list, not nullopt.
std::optional<QList<NetlinkAttribute>> readAttributes(QByteArrayView bytes)
{
    QList<NetlinkAttribute> attributes;
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < attributeHeaderSize)
            return std::nullopt;
        const auto header = valueAt<nlattr>(bytes, at);
        // A length below 4 would make the slice's size negative, and a length of 0 would keep the
        // loop on the same spot.
        if (header.nla_len < attributeHeaderSize || header.nla_len > bytes.size() - at)
            return std::nullopt;
        attributes.append({quint16(header.nla_type & typeMask),
                           bytes.sliced(at + attributeHeaderSize, header.nla_len - attributeHeaderSize)});
        // The last attribute's padding may be left off.
        at += std::min<qsizetype>(NLA_ALIGN(header.nla_len), bytes.size() - at);
    }
    return attributes;
}

NetlinkReplies::NetlinkReplies(quint32 sequence, bool dump, OnMessage onMessage)
    : m_sequence(sequence)
    , m_dump(dump)
    , m_onMessage(std::move(onMessage))
{
}

// Returns the state it sets, so that callers can record a failure and leave in one statement.
NetlinkReplies::Progress NetlinkReplies::fail(const QString &error)
{
    m_error = error;
    return m_progress = Progress::failed;
}

// The kernel sends an errno negated; anything else below zero is no error it sends.
NetlinkReplies::Progress NetlinkReplies::kernelError(int negated)
{
    // Tested before negating, since the smallest int has no positive counterpart. A code of -17
    // passes and gives errorNumber 17; failures that do not come through here leave it at 0.
    if (negated < -maxErrorNumber)
        return fail(QStringLiteral("a reply from the kernel with an unknown error code"));
    m_errorNumber = -negated;
    return fail(QStringLiteral("the kernel refused: %1").arg(errnoText(m_errorNumber)));
}

NetlinkReplies::Progress NetlinkReplies::read(QByteArrayView datagram)
{
    // Done and failed are final: a further datagram is not looked at, and the first error stays.
    if (m_progress != Progress::needMore)
        return m_progress;
    if (datagram.isEmpty())
        return fail(QStringLiteral("an empty reply from the kernel"));
    qsizetype at = 0;
    while (at < datagram.size() && m_progress == Progress::needMore) {
        if (datagram.size() - at < headerSize)
            return fail(QStringLiteral("a truncated reply from the kernel"));
        const auto header = valueAt<nlmsghdr>(datagram, at);
        // Rules out a negative slice and one past the datagram's end, and makes sure that the
        // offset moves on.
        if (header.nlmsg_len < headerSize || header.nlmsg_len > quint64(datagram.size() - at))
            return fail(QStringLiteral("a reply from the kernel whose length is wrong"));
        const QByteArrayView payload = datagram.sliced(at + headerSize, header.nlmsg_len - headerSize);
        at += std::min<qsizetype>(NLMSG_ALIGN(header.nlmsg_len), datagram.size() - at);
        if (header.nlmsg_seq != m_sequence)
            continue;  // not an answer to this request
        m_progress = readOne(header.nlmsg_type, header.nlmsg_flags, payload);
    }
    return m_progress;
}

NetlinkReplies::Progress NetlinkReplies::readOne(quint16 type, quint16 flags, QByteArrayView payload)
{
    switch (type) {
    case NLMSG_NOOP:
        return Progress::needMore;
    case NLMSG_OVERRUN:
        return fail(QStringLiteral("the kernel lost part of its reply"));
    case NLMSG_ERROR: {
        if (payload.size() < qsizetype(sizeof(int)))
            return fail(QStringLiteral("a truncated error from the kernel"));
        const int code = valueAt<int>(payload, 0);
        // Zero is an acknowledgement, below zero a refusal; a positive code is neither.
        if (code > 0)
            return fail(QStringLiteral("a reply from the kernel with an unknown error code"));
        if (code < 0)
            return kernelError(code);
        // An acknowledgement ends a request, never a dump.
        return m_dump ? fail(QStringLiteral("an acknowledgement in the middle of a dump")) : Progress::done;
    }
    case NLMSG_DONE:
        if (!m_dump)
            return fail(QStringLiteral("the end of a dump that was not asked for"));
        // Since Linux 4.x the end carries the dump's error, if any.
        if (payload.size() >= qsizetype(sizeof(int)) && valueAt<int>(payload, 0) < 0)
            return kernelError(valueAt<int>(payload, 0));
        return Progress::done;
    default:
        // Without this mark the kernel would send no NLMSG_DONE after it, and the reader would
        // wait for an end that never comes.
        if (m_dump && !(flags & NLM_F_MULTI))
            return fail(QStringLiteral("a dump's part not marked as one"));
        // A single request's data comes this way too, and still needs more: its acknowledgement
        // has yet to arrive.
        return m_onMessage(type, payload) ? Progress::needMore
                                          : fail(QStringLiteral("a reply from the kernel that makes no sense"));
    }
}

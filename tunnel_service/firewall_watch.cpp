#include "firewall_watch.h"

#include "firewall_rules.h"

#include <linux/netfilter.h>
#include <linux/netfilter/nf_tables.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netlink.h>
#include <utility>

namespace {
// `nft destroy table` (Linux 6.3 and later; Debian 12's headers do not name it yet).
constexpr int destroyTableMessage = 26;
// A flush of a large ruleset announces every rule, chain and set: room for thousands (as
// far as net.core.rmem_max allows; beyond, the lost announcements make the keeper look).
constexpr int receiveBufferBytes = 4 << 20;

// What a message says of the table inet velmora: made (true), deleted (false), or nothing.
std::optional<bool> ourTable(const nlmsghdr *message)
{
    if (NFNL_SUBSYS_ID(message->nlmsg_type) != NFNL_SUBSYS_NFTABLES)
        return std::nullopt;
    const int type = NFNL_MSG_TYPE(message->nlmsg_type);
    if (type != NFT_MSG_NEWTABLE && type != NFT_MSG_DELTABLE && type != destroyTableMessage)
        return std::nullopt;
    const qsizetype header = NLMSG_ALIGN(sizeof(nfgenmsg));
    if (message->nlmsg_len < NLMSG_LENGTH(header))
        return std::nullopt;
    const auto *generic = static_cast<const nfgenmsg *>(NLMSG_DATA(message));
    if (generic->nfgen_family != NFPROTO_INET)
        return std::nullopt;
    const char *attributes = static_cast<const char *>(NLMSG_DATA(message)) + header;
    qsizetype left = qsizetype(message->nlmsg_len) - qsizetype(NLMSG_LENGTH(header));
    while (left >= qsizetype(sizeof(nlattr))) {
        const auto *attribute = reinterpret_cast<const nlattr *>(attributes);
        if (attribute->nla_len < sizeof(nlattr) || attribute->nla_len > left)
            return std::nullopt;
        if ((attribute->nla_type & NLA_TYPE_MASK) == NFTA_TABLE_NAME) {
            const char *name = attributes + NLA_HDRLEN;
            const qsizetype length = qstrnlen(name, attribute->nla_len - NLA_HDRLEN);
            if (QLatin1String(name, length) != FirewallRules::tableName)
                return std::nullopt;
            return type == NFT_MSG_NEWTABLE;
        }
        const qsizetype step = NLA_ALIGN(attribute->nla_len);
        attributes += step;
        left -= step;
    }
    return std::nullopt;
}
}  // namespace

FirewallWatch::FirewallWatch(QObject *parent)
    : QObject(parent)
    , m_listener(
          NETLINK_NETFILTER, 1U << (NFNLGRP_NFTABLES - 1), QStringLiteral("changes of the firewall"),
          [this](const nlmsghdr &message) { take(message); }, [this](bool lost) { allRead(lost); })
{
    m_listener.setReceiveBuffer(receiveBufferBytes);
}

void FirewallWatch::take(const nlmsghdr &message)
{
    if (const auto made = ourTable(&message))
        m_present = made;
    // Every transaction's announcements end with the new generation: only then does the table
    // stand as they leave it. A read may end half-way through a transaction's (the kernel was
    // still sending them), and a replacement announces the table deleted before it is made again.
    if (NFNL_SUBSYS_ID(message.nlmsg_type) == NFNL_SUBSYS_NFTABLES
        && NFNL_MSG_TYPE(message.nlmsg_type) == NFT_MSG_NEWGEN && m_present)
        m_settled = std::exchange(m_present, std::nullopt);
}

void FirewallWatch::allRead(bool lost)
{
    const std::optional<bool> settled = std::exchange(m_settled, std::nullopt);
    if (lost) {
        m_present.reset();
        emit announcementsLost();
    } else if (settled == false) {
        emit tableGone();
    }
}

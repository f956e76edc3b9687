/*
 * Boils bursts of rtnetlink messages down to one changed() signal. The listener hands each message
 * to take(), which asks describe() whether it is news; if so, the first description of the spell
 * is kept and the quiet timer starts afresh. allRead() does the same when messages were lost. Once
 * 500 ms pass without news the timer emits the kept text and clears it. m_firstChange is therefore
 * empty exactly when no report is pending.
 */
#include "network_monitor.h"

#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

namespace {
// IFF_LOWER_UP of <linux/if.h>, which cannot be included beside <net/if.h>: the carrier is there.
constexpr unsigned lowerUp = 1U << 16;

// Empty when no interface has this index, as with 0 or a device that is already gone.
QString interfaceName(int index)
{
    char name[IF_NAMESIZE] = {};
    return ::if_indextoname(unsigned(index), name) ? QString::fromLatin1(name) : QString();
}
}  // namespace

NetworkMonitor::NetworkMonitor(QString ownDevicePrefix, QObject *parent)
    : QObject(parent)
    , m_ownDevicePrefix(std::move(ownDevicePrefix))
    , m_listener(
          NETLINK_ROUTE, RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE,
          QStringLiteral("network changes"), [this](const nlmsghdr &message) { take(message); },
          [this](bool lost) { allRead(lost); })
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietMs);
    // Cleared only after the signal, which passes the member itself, so that the next spell is
    // named after its own first change.
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        emit changed(m_firstChange);
        m_firstChange.clear();
    });
}

void NetworkMonitor::take(const nlmsghdr &message)
{
    const QString what = describe(&message);
    if (what.isEmpty())
        return;
    if (m_firstChange.isEmpty())
        m_firstChange = what;
    // Restarts a running timer: news at 0, 200 and 400 ms gives one signal at about 900 ms, with
    // the text from 0 ms.
    m_quiet.start();
}

void NetworkMonitor::allRead(bool lost)
{
    // Messages were dropped because we were slow: something changed anyway.
    if (!lost)
        return;
    // A change already named says more than this general text, so it is kept.
    if (m_firstChange.isEmpty())
        m_firstChange = QStringLiteral("many changes at once");
    m_quiet.start();
}

// What a message says changed, or empty when it is no news: our own devices, link-local
// addresses, routes in other tables than the main one, routes other than a default route.
QString NetworkMonitor::describe(const nlmsghdr *message) const
{
    const auto ours = [this](const QString &name) { return name.startsWith(m_ownDevicePrefix); };
    switch (message->nlmsg_type) {
    case RTM_NEWLINK:
    case RTM_DELLINK: {
        // The fixed struct after the header may be read only if the message is long enough to hold
        // it; the address and route cases check the same.
        if (message->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
            return {};
        const auto *link = static_cast<const ifinfomsg *>(NLMSG_DATA(message));
        QString name;
        int attributesLength = int(IFLA_PAYLOAD(message));
        for (auto *attribute = IFLA_RTA(link); RTA_OK(attribute, attributesLength);
             attribute = RTA_NEXT(attribute, attributesLength)) {
            // The name is cut at its NUL or at the payload's end, whichever comes first, so a
            // missing NUL reads nothing beyond the attribute.
            if (attribute->rta_type == IFLA_IFNAME)
                name = QString::fromLatin1(
                    static_cast<const char *>(RTA_DATA(attribute)),
                    int(qstrnlen(static_cast<const char *>(RTA_DATA(attribute)), RTA_PAYLOAD(attribute))));
        }
        if (name.isEmpty() || ours(name))
            return {};
        // Up means that the carrier is there: an enabled port without a cable counts as down, and
        // so does a deleted link. No earlier state is compared, so another change to a link that
        // was up reads "up" again.
        const bool up = message->nlmsg_type == RTM_NEWLINK && (link->ifi_flags & lowerUp);
        return QStringLiteral("link %1 %2").arg(name, up ? QStringLiteral("up") : QStringLiteral("down"));
    }
    case RTM_NEWADDR:
    case RTM_DELADDR: {
        if (message->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg)))
            return {};
        const auto *address = static_cast<const ifaddrmsg *>(NLMSG_DATA(message));
        // Link-local addresses come and go with every link (IPv6 autoconfiguration): no news.
        if (address->ifa_scope != RT_SCOPE_UNIVERSE)
            return {};
        // The name is looked up now, not taken from the message, so the device may have gone
        // since; the text then says "a removed link".
        const QString name = interfaceName(int(address->ifa_index));
        if (ours(name) || name == u"lo")
            return {};
        return QStringLiteral("address %1 on %2")
            .arg(message->nlmsg_type == RTM_NEWADDR ? QStringLiteral("added") : QStringLiteral("removed"),
                 name.isEmpty() ? QStringLiteral("a removed link") : name);
    }
    case RTM_NEWROUTE:
    case RTM_DELROUTE: {
        if (message->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
            return {};
        const auto *route = static_cast<const rtmsg *>(NLMSG_DATA(message));
        if (route->rtm_table != RT_TABLE_MAIN || route->rtm_dst_len != 0)
            return {};
        // Stays 0 when the route names no single device, as one with several next hops; the name
        // is then empty and the route counts as news.
        int outputIndex = 0;
        int attributesLength = int(RTM_PAYLOAD(message));
        for (auto *attribute = RTM_RTA(route); RTA_OK(attribute, attributesLength);
             attribute = RTA_NEXT(attribute, attributesLength)) {
            if (attribute->rta_type == RTA_OIF && RTA_PAYLOAD(attribute) >= sizeof(int))
                std::memcpy(&outputIndex, RTA_DATA(attribute), sizeof(int));
        }
        const QString name = interfaceName(outputIndex);
        if (!name.isEmpty() && ours(name))
            return {};
        return message->nlmsg_type == RTM_NEWROUTE ? QStringLiteral("default route added")
                                                   : QStringLiteral("default route removed");
    }
    default:
        return {};
    }
}

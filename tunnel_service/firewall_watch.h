#pragma once

#include "netlink_listener.h"

#include <QObject>
#include <QString>
#include <optional>

// Tells at once when the service's table leaves the kernel: another program removed it
// (`nft flush ruleset`, which heads Debian's /etc/nftables.conf and so every `systemctl
// reload nftables`; a firewall manager; an administrator). It follows nf_tables' own
// announcements (the netlink group nft monitor reads), so it costs nothing while nothing
// changes and never waits on the event loop. The service's own replacements announce the
// table deleted and made again in one transaction: no news, as the table is judged at each
// transaction's end.
class FirewallWatch : public QObject
{
    Q_OBJECT
public:
    explicit FirewallWatch(QObject *parent = nullptr);

    // Empty once watching; otherwise why not (then only the checks at network changes remain).
    QString error() const { return m_listener.error(); }

signals:
    // The table was deleted and not made again.
    void tableGone();
    // Announcements were dropped (the service was slow to read them): it may be gone.
    void announcementsLost();

private:
    void take(const nlmsghdr &message);
    void allRead(bool lost);

    std::optional<bool> m_present;  // as the last announcement about the table said, in the transaction under way
    std::optional<bool> m_settled;  // as the last transaction ended with it, since the last read
    NetlinkListener m_listener;     // last: what it hands over goes to the members above
};

#include "firewall_keeper.h"

#include "firewall.h"
#include "leak_protection.h"

#include <QDebug>

FirewallKeeper::FirewallKeeper(LeakProtection *leakProtection, QObject *parent)
    : QObject(parent)
    , m_leakProtection(leakProtection)
{
    connect(&m_watch, &FirewallWatch::tableGone, this,
            [this] { putBack(QStringLiteral("another program deleted it")); });
    connect(&m_watch, &FirewallWatch::announcementsLost, this,
            [this] { putBackIfMissing(QStringLiteral("found missing after lost announcements")); });
}

void FirewallKeeper::checkAfterNetworkChange()
{
    putBackIfMissing(QStringLiteral("found missing after a network change"));
    if (const QString e = m_leakProtection->followResolvers(); !e.isEmpty())
        qWarning().noquote() << e;
}

void FirewallKeeper::putBackIfMissing(const QString &what)
{
    // `nft list table`: one short run, only when no announcement can be trusted.
    if (m_leakProtection->wantsTable() && !Firewall::isPresent())
        putBack(what);
}

void FirewallKeeper::putBack(const QString &what)
{
    if (!m_leakProtection->wantsTable())
        return;  // none wanted: the user's disconnect removed it, or a reload found none
    const QString table = QStringLiteral("inet ") + FirewallRules::tableName;
    if (const QString e = m_leakProtection->putBack(); !e.isEmpty()) {
        qWarning().noquote() << "firewall: the table" << table << "is gone (" + what + "), and" << e;
        return;
    }
    qWarning().noquote() << "firewall: the table" << table << "was gone (" + what + "): put back";
    const Intent &intent = m_leakProtection->intent();
    emit firewallChanged(intent.allowLocalNetwork, intent.blockWithoutTunnel, true);
}

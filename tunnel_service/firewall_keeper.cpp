#include "firewall_keeper.h"

#include "leak_protection.h"

#include <QDebug>
#include <QPointer>

FirewallKeeper::FirewallKeeper(LeakProtection *leakProtection, QObject *parent)
    : QObject(parent)
    , m_leakProtection(leakProtection)
{
    connect(&m_watch, &FirewallWatch::tableGone, this, [this] {
        // The service's own removal, read when the next change was already under way (a
        // disconnect, then a connect): that change's load makes the table again, so only
        // whether it is there after it is in question, not one more load.
        if (m_leakProtection->loading())
            return putBackIfMissing(QStringLiteral("deleted while a change of the service's was under way"));
        putBack(QStringLiteral("another program deleted it"));
    });
    connect(&m_watch, &FirewallWatch::announcementsLost, this,
            [this] { putBackIfMissing(QStringLiteral("found missing after lost announcements")); });
}

void FirewallKeeper::checkAfterNetworkChange()
{
    putBackIfMissing(QStringLiteral("found missing after a network change"));
    m_leakProtection->followResolvers([](const QString &e) {
        if (!e.isEmpty())
            qWarning().noquote() << e;
    });
}

void FirewallKeeper::putBackIfMissing(const QString &what)
{
    // `nft list table`: one short run, only when no announcement can be trusted.
    if (!m_leakProtection->wantsTable())
        return;
    m_leakProtection->checkPresent([keeper = QPointer(this), what](bool present) {
        if (keeper && !present)
            keeper->putBack(what);
    });
}

void FirewallKeeper::putBack(const QString &what)
{
    if (!m_leakProtection->wantsTable())
        return;  // none wanted: the user's disconnect removed it, or a reload found none
    m_leakProtection->putBack([keeper = QPointer(this), what](const QString &e) {
        const QString table = QStringLiteral("inet ") + FirewallRules::tableName;
        if (!e.isEmpty()) {
            qWarning().noquote() << "firewall: the table" << table << "is gone (" + what + "), and" << e;
            return;
        }
        qWarning().noquote() << "firewall: the table" << table << "was gone (" + what + "): put back";
        if (!keeper)
            return;
        const Intent &intent = keeper->m_leakProtection->intent();
        emit keeper->firewallChanged(intent.allowLocalNetwork, intent.blockWithoutTunnel, true);
    });
}

#pragma once

#include "app_scope_watch.h"
#include "firewall_rules.h"
#include "split_choice_file.h"
#include "tunnel_protocol.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <sys/types.h>

// The users' split tunnels: each user's choice (kept in its file), that user's app units
// followed in the cgroup2 tree, and from both the sockets the table sends outside the
// tunnel (FirewallSplit). A user's choice catches only that user's own units: the watch
// looks under that user's slice alone, and the table matches that user's uid too.
class SplitTunnel : public QObject
{
    Q_OBJECT
public:
    // cgroupRoot: where cgroup2's tree is mounted (AppScopeWatch::cgroup2Mount()). Units are
    // only caught where that is /sys/fs/cgroup, the tree nft looks in.
    SplitTunnel(const QString &stateDir, const QString &cgroupRoot, QObject *parent = nullptr);

    // The "splitTunnel" method for the peer `uid`: an error text (and *code), or empty once
    // the choice is kept (the table follows through changed()).
    QString choose(uid_t uid, const QJsonObject &arguments, TunnelProtocol::ErrorCode *code);
    // The status reply's {mode, caught} for `uid`.
    QJsonObject status(uid_t uid) const;
    FirewallSplit firewallSplit() const;
    // The split the table holds now (its load done): what "caught" counts, so that a user
    // told an app is caught can count on its packets being marked.
    void setInEffect(const FirewallSplit &split) { m_inEffect = split; }
    // Lines for the log at start: what was read, and whether apps can be caught here.
    QStringList startNotes() const { return m_notes; }

signals:
    void changed();

private:
    void follow();
    QList<AppScope> caught(uid_t uid) const;

    // Before the watch: making the watch already notes why no app can be caught.
    QStringList m_notes;
    SplitChoiceFile m_file;
    QMap<uid_t, SplitChoice> m_choices;
    AppScopeWatch m_watch;
    FirewallSplit m_inEffect;
};

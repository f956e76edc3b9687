#pragma once

#include "app_scope_name.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <memory>
#include <sys/types.h>

class QSocketNotifier;

// One app unit of a user's, as found in the cgroup2 tree.
struct AppScope {
    QString path;   // below the cgroup2 mount ("user.slice/…/app.slice/app-gnome-firefox-42.scope")
    int level = 0;  // its depth below the root, as nft's `socket cgroupv2 level` counts it
    AppScopeName name;

    bool operator==(const AppScope &) const = default;
};

// Follows the app units systemd makes for the users it is given, without any launcher of
// ours: inotify on each user's app.slice in the cgroup2 tree this process sees (and on the
// folders above it, for a user who has not logged in yet), a fresh listing of that folder
// at every change. Bounded: a user's units beyond maxScopesPerUser are not followed, nor
// users beyond maxUsers; names that are not an app unit's are passed over.
class AppScopeWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxUsers = 64;
    static constexpr int maxScopesPerUser = 512;
    static constexpr int maxEntriesRead = 4 * maxScopesPerUser;  // per listing of a user's app.slice

    // root: the cgroup2 mount point (cgroup2Mount()); empty: nothing is followed.
    explicit AppScopeWatch(QString root, QObject *parent = nullptr);
    ~AppScopeWatch() override;

    // Where cgroup2's whole tree is mounted in a /proc/self/mountinfo text; empty if nowhere.
    static QString cgroup2Mount(const QByteArray &mountinfo);
    // This process's.
    static QString cgroup2Mount();

    QString root() const { return m_root; }
    // Follows exactly these users from now on.
    void follow(const QSet<uid_t> &users);
    QList<AppScope> scopes(uid_t user) const { return m_scopes.value(user); }
    // The user's app.slice below the mount, once it exists (the user's manager runs); empty before.
    QString appSlice(uid_t user) const { return m_appSlices.value(user); }

signals:
    // Some followed user's units changed (coalesced: once per turn of the event loop).
    void changed();

private:
    void onEvents();
    void rescan(uid_t user);
    void watch(const QString &folder);

    QString m_root;
    int m_inotify = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QSet<uid_t> m_users;
    QHash<int, QString> m_watched;  // watch descriptor -> folder
    QHash<uid_t, QList<AppScope>> m_scopes;
    QHash<uid_t, QString> m_appSlices;
    QTimer m_coalesce;
};

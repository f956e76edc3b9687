#pragma once

#include <QString>
#include <atomic>
#include <sys/types.h>
#include <vector>

// Local users the service refuses, connecting to its socket until stopped: child processes
// running as `uid`, each keeping `connectionsAtOnce` connections, writing `junkBytes` on each
// every round without ever reading, `pauseMs` between rounds. A connection is either closed
// after its first write (and made again the next round), or held and written to until the
// service closes it (`holdOpen`).
class RefusedCrowd
{
public:
    struct Shape {
        int processes = 1;
        int connectionsAtOnce = 100;
        int junkBytes = 4096;
        int pauseMs = 50;
        bool holdOpen = false;
    };

    RefusedCrowd(QString socketPath, uid_t uid, Shape shape);
    ~RefusedCrowd();
    RefusedCrowd(const RefusedCrowd &) = delete;
    RefusedCrowd &operator=(const RefusedCrowd &) = delete;

    void start();
    void stop();
    // How many connections the children made so far (each one queued at the service's socket).
    qint64 connectionsMade() const { return m_made->load(); }

private:
    QString m_socketPath;
    uid_t m_uid;
    Shape m_shape;
    std::vector<pid_t> m_children;
    std::atomic<qint64> *m_made;  // in memory shared with the children
};

#pragma once

#include "refused_crowd.h"

#include <QString>
#include <atomic>
#include <sys/types.h>
#include <thread>

// Local users attacking the service's socket while a test uses it, until stopped:
// - from a child process running as a refused uid: a hundred connections at once, each
//   sending junk, over and over;
// - from a thread of this process (an allowed uid, the user attacking their own service):
//   ten connections that never send, one that sends a line a byte a second, a flood of
//   requests whose replies are never read, and one line of 100 MB.
class HostileLoad
{
public:
    HostileLoad(QString socketPath, uid_t refusedUid);
    ~HostileLoad();
    HostileLoad(const HostileLoad &) = delete;
    HostileLoad &operator=(const HostileLoad &) = delete;

    void start();
    void stop();
    // How many flooding connections the service dropped so far.
    int floodsDropped() const { return m_floodsDropped; }
    bool bigLineSent() const { return m_bigLineSent; }

private:
    void runAllowedClients();

    QString m_socketPath;
    RefusedCrowd m_refusedCrowd;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_floodsDropped{0};
    std::atomic<bool> m_bigLineSent{false};
};

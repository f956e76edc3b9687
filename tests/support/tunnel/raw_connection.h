#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

// A bare connection to the service's socket as a hostile local user makes it: it writes
// without reading, or reads only when asked, and may connect under another uid.
class RawConnection
{
public:
    // Connects with the effective uid `uid` (the kernel records it for SO_PEERCRED); the
    // caller must be root to connect as another user, and that user must reach the path.
    RawConnection(const QString &socketPath, uid_t uid);
    ~RawConnection();
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool isValid() const { return m_fd >= 0; }
    // Writes all of `bytes` unless the service closes the connection or `timeoutMs` passes
    // while the service reads nothing; returns how many bytes went out.
    qint64 write(const QByteArray &bytes, int timeoutMs);
    // Reads what arrives until the service closes the connection (true) or `timeoutMs`
    // passes (false).
    bool readUntilClosed(int timeoutMs);
    QByteArray received() const { return m_received; }

private:
    int m_fd = -1;
    QByteArray m_received;
};

// The peak resident memory of a process in kB (VmHWM), or -1.
qint64 peakMemoryKb(qint64 pid);
// A bound on the service's resident memory as this build sees it. Under AddressSanitizer
// every block carries red zones and freed ones wait in a (small, see ServiceProcess)
// quarantine: the same holdings take about twice the memory.
constexpr qint64 residentBoundKb(qint64 kb)
{
#ifdef __SANITIZE_ADDRESS__
    return 2 * kb;
#else
    return kb;
#endif
}
// The number of open file descriptors of a process, or -1.
int openDescriptors(qint64 pid);

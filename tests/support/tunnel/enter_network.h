#pragma once
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

// Moves the calling thread's network into a namespace; sockets made afterwards live there
// (a listening socket keeps the namespace it was made in). Returns false when it could not.
inline bool enterNetwork(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool entered = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return entered;
}

// Where `ip netns` keeps a named namespace.
inline QString namespacePath(const QString &name)
{
    return QStringLiteral("/run/netns/") + name;
}

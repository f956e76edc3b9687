/*
 * Lifts the soft descriptor limit to the wanted figure or the hard limit, whichever is lower,
 * leaving the hard limit itself unchanged.
 */
#include "descriptor_limit.h"

#include <cerrno>
#include <cstring>

QString DescriptorLimit::raise()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return QStringLiteral("cannot read the descriptor limit: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted)
        return {};
    const rlim_t before = limit.rlim_cur;
    // A soft limit of 1024 under a hard one of 4096 becomes 4096, which is still reported below as
    // short of 8192.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : qMin(wanted, limit.rlim_max);
    if (limit.rlim_cur > before && ::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return QStringLiteral("cannot raise the descriptor limit from %1: %2")
            .arg(before)
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (limit.rlim_cur < wanted)
        return QStringLiteral("open descriptors limited to %1 by the hard limit (%2 wanted)")
            .arg(limit.rlim_cur)
            .arg(wanted);
    return {};
}

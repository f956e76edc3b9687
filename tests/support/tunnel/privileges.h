#pragma once

#include <QFile>
#include <QString>
#include <QTest>
#include <unistd.h>

// Tunnel tests need root and a TUN device. In CI they must run, so a missing prerequisite
// fails there; on a developer machine without them the test is skipped with the reason.
inline QString missingTunnelPrerequisite()
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root");
    if (!QFile::exists(QStringLiteral("/dev/net/tun")))
        return QStringLiteral("needs /dev/net/tun");
    return {};
}

#define REQUIRE_TUNNEL_PREREQUISITES()                                                                                 \
    do {                                                                                                               \
        const QString missing = missingTunnelPrerequisite();                                                           \
        if (!missing.isEmpty()) {                                                                                      \
            if (qgetenv("CI") == "true")                                                                               \
                QFAIL(qPrintable(QStringLiteral("CI must run this test, but it ") + missing));                         \
            QSKIP(qPrintable(QStringLiteral("skipped: this test ") + missing));                                        \
        }                                                                                                              \
    } while (false)

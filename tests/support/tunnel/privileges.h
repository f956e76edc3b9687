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

// Fails the test in CI, skips it elsewhere, when `missingText` names what it lacks.
#define REQUIRE_PREREQUISITE(missingText)                                                                              \
    do {                                                                                                               \
        const QString missing = (missingText);                                                                         \
        if (!missing.isEmpty()) {                                                                                      \
            if (qgetenv("CI") == "true")                                                                               \
                QFAIL(qPrintable(QStringLiteral("CI must run this test, but it ") + missing));                         \
            QSKIP(qPrintable(QStringLiteral("skipped: this test ") + missing));                                        \
        }                                                                                                              \
    } while (false)

#define REQUIRE_TUNNEL_PREREQUISITES() REQUIRE_PREREQUISITE(missingTunnelPrerequisite())

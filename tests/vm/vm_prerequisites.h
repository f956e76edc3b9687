#pragma once

#include "privileges.h"

#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

// Lab tests boot a Debian guest under qemu, its link a tap device in a network namespace,
// and build its image with mmdebstrap: root, /dev/net/tun and those programs. In CI they must
// run, so a missing one fails there; elsewhere the test is skipped with the reason.
inline QString missingVmPrerequisite()
{
    if (const QString missing = missingTunnelPrerequisite(); !missing.isEmpty())
        return missing;
    for (const QString &program : {QStringLiteral("qemu-system-x86_64"), QStringLiteral("qemu-img"),
                                   QStringLiteral("mmdebstrap"), QStringLiteral("mkfs.ext4")}) {
        if (QStandardPaths::findExecutable(program).isEmpty()
            && QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                   .isEmpty())
            return QStringLiteral("needs %1 (scripts/install-deps)").arg(program);
    }
    return {};
}

#define REQUIRE_VM_PREREQUISITES() REQUIRE_PREREQUISITE(missingVmPrerequisite())

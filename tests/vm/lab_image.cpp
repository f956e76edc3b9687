#include "lab_image.h"

#include <QProcess>

namespace {
struct Output {
    bool ok = false;
    QString out;
    QString err;
};

Output runScript(const QString &script, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.start(QStringLiteral(VELMORA_SOURCE_DIR "/scripts/") + script, arguments);
    if (!process.waitForFinished(timeoutMs))
        process.kill();
    process.waitForFinished(5000);
    return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(process.readAllStandardError()).right(4000)};
}
}  // namespace

LabImage prepareLabImage(const QString &workFolder)
{
    const Output packing = runScript(QStringLiteral("package"),
                                     {QStringLiteral("--profile"),
                                      QStringLiteral(VELMORA_SOURCE_DIR "/tests/packaging/profile.json"),
                                      QStringLiteral("--no-build"), QStringLiteral(VELMORA_BUILD_DIR), workFolder},
                                     600000);
    if (!packing.ok)
        return {.error = QStringLiteral("scripts/package failed: ") + packing.err};
    const QString package = packing.out.section(u'\n', -1);
    // From nothing: the packages from the archive, then the file system (minutes).
    const Output image = runScript(QStringLiteral("vm-image"), {QStringLiteral(VELMORA_BUILD_DIR), package}, 1500000);
    if (!image.ok)
        return {.error = QStringLiteral("scripts/vm-image failed: ") + image.err};
    return {.package = package, .folder = image.out.section(u'\n', -1)};
}

/*
 * Runs the packaging and image scripts as child processes and turns the last line each prints into
 * a path. prepareLabImage() packs first and hands the package to the image script, so a packing
 * failure ends it before an image is tried. The caller tells success by an empty error, which
 * failures fill with the script's name and the end of its error output.
 */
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
    // Returns at once for a script that has ended; after a kill it lets the process go, so that
    // the exit status read below is the final one.
    process.waitForFinished(5000);
    // The output is trimmed because callers take its last line: "packing\n/work/a.deb\n" would
    // otherwise give an empty one after the final newline.
    return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(process.readAllStandardError()).right(4000)};
}
}  // namespace

LabImage packThisBuild(const QString &workFolder, const QString &version)
{
    QStringList arguments{QStringLiteral("--profile"),
                          QStringLiteral(VELMORA_SOURCE_DIR "/tests/packaging/profile.json"),
                          QStringLiteral("--no-build")};
    if (!version.isEmpty())
        arguments << QStringLiteral("--version") << version;
    const Output packing = runScript(QStringLiteral("package"),
                                     arguments + QStringList{QStringLiteral(VELMORA_BUILD_DIR), workFolder}, 600000);
    if (!packing.ok)
        return {.error = QStringLiteral("scripts/package failed: ") + packing.err};
    return {.package = packing.out.section(u'\n', -1)};
}

LabImage prepareLabImage(const QString &workFolder)
{
    const LabImage packed = packThisBuild(workFolder, {});
    if (!packed.error.isEmpty())
        return packed;
    const QString package = packed.package;
    // From nothing: the packages from the archive, then the file system (minutes).
    const Output image = runScript(QStringLiteral("vm-image"), {QStringLiteral(VELMORA_BUILD_DIR), package}, 1500000);
    if (!image.ok)
        return {.error = QStringLiteral("scripts/vm-image failed: ") + image.err};
    return {.package = package, .folder = image.out.section(u'\n', -1)};
}

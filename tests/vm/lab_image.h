#pragma once

#include <QString>

// This build's package, packed for the packaging test's profile (scripts/package), and the
// lab's guest image holding everything it depends on (scripts/vm-image: built the first
// time, then taken from the build folder's cache).
struct LabImage {
    QString package;  // the .deb
    QString folder;   // disk.ext4, vmlinuz, initrd.img
    QString error;    // empty when both are there
};

LabImage prepareLabImage(const QString &workFolder);
// This build packed alone, under `version` when one is given (a later version of the same
// build, for an upgrade); no image.
LabImage packThisBuild(const QString &workFolder, const QString &version);

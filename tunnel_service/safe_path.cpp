/*
 * Turns a path into a checked, open descriptor, or into the text of a refusal. The owner and mode
 * checks look at a descriptor through fstat, not at a name, so what was checked is what gets used
 * even if the path changes in between. openExisting walks down from the root folder by folder,
 * while openOwn and prepareOwnFolder ask that the effective user owns the end of the path. A file
 * that passes moves from its Descriptor into an OpenFile, which then reads, overwrites and closes
 * it.
 */
#include "safe_path.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace SafePath {
namespace {

// Reads errno when called, so it belongs right after the call that failed.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Writable by no one but root or the trusted owner: a group may write only when it is root's.
bool onlyTrustedMayWrite(const struct stat &status, const Trust &trust)
{
    if (status.st_uid != 0 && status.st_uid != trust.owner)
        return false;
    // The sticky bit does not help: a folder with mode 1777, as /tmp usually has, is refused here.
    if (status.st_mode & S_IWOTH)
        return false;
    // Mode 0664 passes with group 0 and is refused with group 100.
    return !(status.st_mode & S_IWGRP) || status.st_gid == 0;
}

// A descriptor that closes itself.
struct Descriptor {
    int value = -1;
    explicit Descriptor(int v)
        : value(v)
    {
    }
    ~Descriptor()
    {
        if (value >= 0)
            ::close(value);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    // The argument is evaluated before the old descriptor closes, so openat can still start from
    // the folder it replaces.
    void reset(int v)
    {
        if (value >= 0)
            ::close(value);
        value = v;
    }
    // Leaves -1 behind, so the destructor does not close what the new owner now holds.
    int release() { return std::exchange(value, -1); }
};

Opening refused(const QString &problem)
{
    return {nullptr, problem};
}

}  // namespace

OpenFile::OpenFile(int descriptor)
    : m_descriptor(descriptor)
{
    struct stat status {};
    if (::fstat(m_descriptor, &status) == 0)
        m_identity = {status.st_dev, status.st_ino};
}

OpenFile::~OpenFile()
{
    ::close(m_descriptor);
}

bool OpenFile::readAll(QByteArray *contents, qint64 limit) const
{
    contents->clear();
    char buffer[4096];
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(m_descriptor, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        contents->append(buffer, got);
        offset += got;
        // Checked after the append: exactly limit bytes pass, and on false the array still holds
        // what was read so far.
        if (contents->size() > limit)
            return false;
    }
}

bool OpenFile::overwrite(const QByteArray &contents) const
{
    // Emptied in place rather than swapped for a new file, so the inode that identity() reports
    // stays the same.
    if (::ftruncate(m_descriptor, 0) != 0)
        return false;
    for (qsizetype written = 0; written < contents.size();) {
        const ssize_t done = ::pwrite(m_descriptor, contents.constData() + written, size_t(contents.size() - written),
                                      off_t(written));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        written += done;
    }
    // EINVAL means that the file does not support syncing, which is not counted as a write error.
    return ::fsync(m_descriptor) == 0 || errno == EINVAL;
}

Opening openExisting(const QString &path, Access access, const Trust &trust)
{
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), resolved))
        return refused(QStringLiteral("%1 cannot be resolved: %2").arg(path, systemError()));
    const QString realPath = QFile::decodeName(resolved);
    const QStringList parts = realPath.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return refused(QStringLiteral("%1 is no file").arg(path));
    const QString trusted = trust.trustedFolder.isEmpty() ? QString() : QDir::cleanPath(trust.trustedFolder);
    Descriptor folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QString walked;
    // For /run/x/resolv.conf the passes check /, /run and /run/x; the last one breaks out with
    // folder at /run/x, from where the file is opened. A failed openat shows up at the top of the
    // next pass, when walked already names that folder.
    for (qsizetype i = 0;; ++i) {
        struct stat status {};
        if (folder.value < 0 || ::fstat(folder.value, &status) != 0)
            return refused(
                QStringLiteral("cannot open the folder %1: %2").arg(walked.isEmpty() ? "/" : walked, systemError()));
        // A folder anyone else can write lets them swap what lies below it.
        const bool checked = trusted.isEmpty() || walked.startsWith(trusted + u'/');
        // With /tmp/t as the trusted folder, /tmp/t itself goes unchecked and /tmp/t/etc is
        // checked. The file at the end is checked in either case.
        if (checked && !onlyTrustedMayWrite(status, trust))
            return refused(QStringLiteral("%1 leads through %2, which others than root may change")
                               .arg(path, walked.isEmpty() ? QStringLiteral("/") : walked));
        if (i == parts.size() - 1)
            break;
        walked += u'/' + parts[i];
        folder.reset(::openat(folder.value, QFile::encodeName(parts[i]).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    const int mode = access == Access::read ? O_RDONLY : O_RDWR;
    // No O_CREAT: a missing file is never made. O_NONBLOCK: a FIFO must not hang the service.
    Descriptor file(::openat(folder.value, QFile::encodeName(parts.last()).constData(),
                             mode | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.value < 0)
        return refused(QStringLiteral("cannot open %1: %2").arg(realPath, systemError()));
    struct stat status {};
    if (::fstat(file.value, &status) != 0 || !S_ISREG(status.st_mode))
        return refused(QStringLiteral("%1 is not a regular file").arg(realPath));
    if (!onlyTrustedMayWrite(status, trust))
        return refused(QStringLiteral("%1 may be changed by others than root").arg(realPath));
    return {std::make_unique<OpenFile>(file.release()), {}};
}

Opening openOwn(const QString &path)
{
    Descriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // ENOENT gives an Opening with neither file nor problem, which callers must tell from a
    // refusal.
    if (file.value < 0)
        return errno == ENOENT ? Opening{} : refused(QStringLiteral("cannot open %1: %2").arg(path, systemError()));
    struct stat status {};
    if (::fstat(file.value, &status) != 0 || !S_ISREG(status.st_mode))
        return refused(QStringLiteral("%1 is not a regular file").arg(path));
    if (status.st_uid != ::geteuid())
        return refused(QStringLiteral("%1 belongs to another user").arg(path));
    return {std::make_unique<OpenFile>(file.release()), {}};
}

QString prepareOwnFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        return QStringLiteral("cannot make %1").arg(path);
    Descriptor folder(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (folder.value < 0 || ::fstat(folder.value, &status) != 0)
        return QStringLiteral("%1 is not a folder: %2").arg(path, systemError());
    if (status.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user").arg(path);
    // Only after the owner check, and through the descriptor, so that the mode of another user's
    // folder is not changed.
    if (::fchmod(folder.value, S_IRWXU) != 0)
        return QStringLiteral("cannot make %1 private: %2").arg(path, systemError());
    return {};
}

}  // namespace SafePath

#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <sys/types.h>

// Files the root service reads and writes at a path that others may have a hand in:
// /etc/resolv.conf may be a symbolic link, and where it points into a folder a user can
// write, following it lets that user choose which file root reads or overwrites. So every
// link is resolved first, every folder on the real path must be writable by no one but
// root (or the trusted owner), and the file is then opened relative to its folder without
// following a link, must be a regular file, and is never created.
namespace SafePath {

struct Trust {
    uid_t owner = 0;  // besides root
    // Folders down to this one are not checked (tests use a temporary folder); empty: all.
    QString trustedFolder;
};

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity &) const = default;
};

// An open descriptor, closed with the object.
class OpenFile
{
public:
    explicit OpenFile(int descriptor);
    ~OpenFile();
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    FileIdentity identity() const { return m_identity; }
    // The whole contents; false on a read error or past `limit` bytes.
    bool readAll(QByteArray *contents, qint64 limit = 1024 * 1024) const;
    // Truncates the file and writes `contents` from its start.
    bool overwrite(const QByteArray &contents) const;

private:
    int m_descriptor = -1;
    FileIdentity m_identity;
};

struct Opening {
    std::unique_ptr<OpenFile> file;
    QString problem;  // why it was refused; empty when file is set
};

enum class Access { read, readWrite };

// Opens the existing regular file that `path` names, as described above.
Opening openExisting(const QString &path, Access access, const Trust &trust = {});

// Opens a file of the service's own state folder: no link, no FIFO or other special file,
// owned by the service. Missing is no problem: file stays empty and problem too.
Opening openOwn(const QString &path);

// Makes the service's state folder if it is missing and sees that it is a folder (not a
// link), owned by the service and open to no one else (mode 0700). Why not, or empty.
QString prepareOwnFolder(const QString &path);

}  // namespace SafePath

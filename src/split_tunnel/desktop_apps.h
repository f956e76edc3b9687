#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// An installed desktop application as a menu lists it.
struct DesktopApp {
    QString id;    // the desktop id without ".desktop": "firefox", "kde4-okular"
    QString name;  // in the program's language
    QString icon;  // a theme icon's name or an absolute file path; may be empty

    bool operator==(const DesktopApp &) const = default;
};

// The applications the desktop's menus list, from the applications/ folders of
// $XDG_DATA_HOME and $XDG_DATA_DIRS, as the freedesktop.org menu rules find them: a file in
// a subfolder gets the id of its path with "-" for "/", and the first folder that has an id
// decides it (a user's own entry, or their Hidden one, shadows the system's).
namespace DesktopApps {
// At most this many files are read in all, and folders this deep: a menu has far fewer.
constexpr int maxFiles = 4000;
constexpr int maxDepth = 4;

// The folders searched, first one winning: $XDG_DATA_HOME/applications, then those of
// $XDG_DATA_DIRS.
QStringList applicationFolders();
// Every shown application of those folders, ordered by name; `localeName` picks the names.
QList<DesktopApp> scan(const QStringList &folders, const QString &localeName);
// Whether an application matches what the user typed: in its name or id, any case.
bool matches(const DesktopApp &app, const QString &query);
}  // namespace DesktopApps

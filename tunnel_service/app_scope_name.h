#pragma once

#include <QString>
#include <optional>

// What a user's systemd unit under app.slice says about the app in it, read from its name
// as desktops write it (the XDG convention GNOME and KDE follow):
//   app-[<launcher>-]<app id>-<random>.scope
//   app-[<launcher>-]<app id>[@<random>].service
// Launcher and id are systemd-escaped: a "-" of theirs is written "\x2d", so the unescaped
// dashes are the separators. Any other shape is refused: a unit name is the user's to choose.
struct AppScopeName {
    QString launcher;  // unescaped; empty when none is named ("gnome", "kde", "velmora-exclude")
    QString appId;     // unescaped: the .desktop file's name without ".desktop"

    bool operator==(const AppScopeName &) const = default;

    static std::optional<AppScopeName> parse(const QString &unitName);
    // Whether a text may be a desktop application id at all (what a client may ask for).
    static bool isAppId(const QString &text);
};

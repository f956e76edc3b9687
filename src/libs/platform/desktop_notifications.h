#pragma once
#include <QString>
#include <memory>

// Notices on the desktop, outside the program's window (the notification bubbles of the
// desktop environment).
class DesktopNotifications
{
public:
    virtual ~DesktopNotifications() = default;

    // Shows one notice and returns at once. Where the desktop has no notification service,
    // nothing is shown and nothing fails.
    virtual void show(const QString &title, const QString &body) = 0;

    // This platform's notices.
    static std::unique_ptr<DesktopNotifications> create();
};

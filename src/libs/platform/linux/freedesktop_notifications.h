#pragma once
#include "platform/desktop_notifications.h"

// The freedesktop notification service (org.freedesktop.Notifications) on the session bus.
// The call is not awaited: the program never waits on the desktop.
class FreedesktopNotifications : public DesktopNotifications
{
public:
    void show(const QString &title, const QString &body) override;
};

#pragma once
#include <QObject>
#include <functional>

struct xcb_connection_t;
class QSocketNotifier;

// Watches the X server of $DISPLAY for the first top-level window mapped (a MapNotify on
// the root window that is not an override-redirect popup), whichever client maps it: the
// moment a window manager would show it, the same for any toolkit.
class XMapWatch : public QObject
{
public:
    explicit XMapWatch(std::function<void()> onMapped, QObject *parent = nullptr);
    ~XMapWatch() override;
    bool connected() const { return m_connection != nullptr; }

private:
    void readEvents();

    xcb_connection_t *m_connection = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    std::function<void()> m_onMapped;
    bool m_seen = false;
};

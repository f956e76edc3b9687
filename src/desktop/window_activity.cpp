/*
 * Keeps one flag for whether the tracked window can be seen, recomputed in update() on each signal
 * that could alter it. track() replaces the window followed before, and bringToFront() works on
 * any window, tracked or not.
 */
#include "window_activity.h"

#include "base/app_instance.h"

WindowActivity::WindowActivity(QObject *parent)
    : QObject(parent)
{
}

WindowActivity *WindowActivity::instance()
{
    return appInstance<WindowActivity>();
}

WindowActivity *WindowActivity::create(QQmlEngine *, QJSEngine *)
{
    return sharedWithQml(instance());
}

void WindowActivity::track(QWindow *window)
{
    // Without this the earlier window would go on triggering update().
    if (m_window)
        m_window->disconnect(this);
    m_window = window;
    connect(window, &QWindow::visibilityChanged, this, &WindowActivity::update);
    connect(window, &QWindow::windowStateChanged, this, &WindowActivity::update);
    // QPointer is already null when destroyed() is emitted, so update() then finds no window and
    // reports not visible.
    connect(window, &QObject::destroyed, this, &WindowActivity::update);
    update();
}

void WindowActivity::update()
{
    // A window that is gone shows nothing either.
    const bool visible = m_window && m_window->isVisible() && !(m_window->windowStates() & Qt::WindowMinimized)
        && m_window->visibility() != QWindow::Minimized;
    // Minimising can raise both connected signals; comparing first makes that a single
    // visibleChanged().
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit visibleChanged();
}

void WindowActivity::bringToFront(QWindow *window)
{
    if (!window)
        return;
    // Only the minimised bit is cleared, so a window that was maximised and then minimised comes
    // back maximised.
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

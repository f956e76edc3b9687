#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Whether the user can see the program's window: shown, and neither minimised nor hidden
// to the tray. Everything periodic (animations, polls of figures) runs only while
// `visible` is true, so a hidden program does no work:
//
//     running: connected && WindowActivity.visible            // QML
//     connect(WindowActivity::instance(), &WindowActivity::visibleChanged, …)   // C++
//
// Until a window is tracked it reports visible, so pages tested without one keep working.
class WindowActivity : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)

public:
    explicit WindowActivity(QObject *parent);  // no default: QML would build its own instance
    static WindowActivity *instance();
    static WindowActivity *create(QQmlEngine *, QJSEngine *);

    void track(QWindow *window);
    bool isVisible() const { return m_visible; }

    // Shows the window in front of the others: out of the tray, restored from minimised,
    // raised and (where the desktop allows it) focused.
    static void bringToFront(QWindow *window);

signals:
    void visibleChanged();

private:
    void update();

    QPointer<QWindow> m_window;
    bool m_visible = true;
};

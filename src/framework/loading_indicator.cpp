/*
 * Holds one visibility flag that C++ and QML share. Calls are not counted: after two show() calls
 * a single hide() hides it.
 */
#include "loading_indicator.h"

#include <QJSEngine>

#include "base/app_instance.h"

LoadingIndicator::LoadingIndicator(QObject *parent)
    : QObject(parent)
{
}

LoadingIndicator *LoadingIndicator::instance()
{
    return appInstance<LoadingIndicator>();
}

LoadingIndicator *LoadingIndicator::create(QQmlEngine *, QJSEngine *)
{
    return sharedWithQml(instance());
}

void LoadingIndicator::show()
{
    setVisible(true);
}

void LoadingIndicator::hide()
{
    setVisible(false);
}

void LoadingIndicator::setVisible(bool visible)
{
    // A repeated call emits nothing, so bindings are not evaluated again.
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit visibleChanged();
}

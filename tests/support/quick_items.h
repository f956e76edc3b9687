#pragma once
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>

// The first item of the scene with this objectName, through the visual tree (pages made by
// the page stack are not QObject children of the window's content); with onlyVisible, the
// first one shown.
inline QQuickItem *findQuickItemIn(QQuickItem *root, const QString &name, bool onlyVisible)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name && (!onlyVisible || root->isVisible()))
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        if (QQuickItem *found = findQuickItemIn(child, name, onlyVisible))
            return found;
    return nullptr;
}

// An item by objectName, the shown one first: a page under the top one (hidden by the
// stack once the push is over) may hold an item of the same name, as the sign-in page
// under the registration page does.
inline QQuickItem *findQuickItem(QQuickItem *root, const QString &name)
{
    if (QQuickItem *shown = findQuickItemIn(root, name, true))
        return shown;
    return findQuickItemIn(root, name, false);
}

// Where a user would click an item: its centre in window coordinates, once the window has
// laid out what was pending (a row's children are placed at the next polish, and a click
// computed before that lands where the item is not yet).
inline QPoint clickPoint(QQuickItem *item)
{
    QQuickTest::qWaitForPolish(item->window());
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

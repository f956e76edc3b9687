#pragma once
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>

// Finds a visible item of the scene by objectName, through the visual tree (pages made
// by the page stack are not QObject children of the window's content).
inline QQuickItem *findQuickItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        if (QQuickItem *found = findQuickItem(child, name))
            return found;
    return nullptr;
}

// Where a user would click an item: its centre in window coordinates, once the window has
// laid out what was pending (a row's children are placed at the next polish, and a click
// computed before that lands where the item is not yet).
inline QPoint clickPoint(QQuickItem *item)
{
    QQuickTest::qWaitForPolish(item->window());
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

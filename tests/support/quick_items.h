#pragma once
#include <QQuickItem>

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

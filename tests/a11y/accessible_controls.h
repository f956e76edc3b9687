#pragma once

#include <QAccessible>
#include <QList>
#include <QQuickItem>
#include <QString>

// What a hand can use on the window as it stands: every item shown on screen that takes a
// press, a tap or typed text, with the accessible control a screen reader offers for it
// (the item itself or the nearest ancestor with a control's role), or none.
struct UsableItem {
    enum class Use { press, type };
    QQuickItem *item = nullptr;
    Use use = Use::press;
    QAccessibleInterface *control = nullptr;  // null: a screen reader cannot reach it
    QString where;                            // the item's path of object names, for a failure message
};

QList<UsableItem> usableItems(QQuickItem *root);

// The roles a screen reader offers as something to press, toggle, choose or type into.
bool isControlRole(QAccessible::Role role);

#include "screen_reader.h"

#include <QAccessible>

void ScreenReader::announce(QQuickItem *item)
{
    // Nothing listens while no assistive technology runs, and the bridge is off then.
    if (!item || !QAccessible::isActive() || !item->isVisible())
        return;
    QAccessibleEvent named(item, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent shown(item, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

/*
 * Walks a window's item tree and lists what can be pressed or typed into at that moment, pairing
 * each item with the accessible control that stands for it. One recursive pass does it, a parent
 * before its children, and keeps nothing between calls. The entries point into the live tree, so
 * they hold only while those items exist.
 */
#include "accessible_controls.h"

#include <QQuickWindow>
#include <optional>

namespace {

bool shownOnScreen(QQuickItem *item)
{
    if (!item->isVisible() || !item->isEnabled() || item->width() <= 0 || item->height() <= 0)
        return false;
    // Qt hands visible and enabled down to children, but opacity stays as set on each item, so a
    // faded-out ancestor is found only by climbing.
    for (QQuickItem *up = item; up; up = up->parentItem())
        if (up->opacity() <= 0)
            return false;
    const QRectF onScene = item->mapRectToScene(item->boundingRect());
    // In a window 400 wide, an item starting at x = 399 counts and one at x = 400 does not:
    // rectangles that merely touch do not intersect.
    return onScene.intersects(QRectF(QPointF(0, 0), item->window()->size()));
}

std::optional<UsableItem::Use> useOf(QQuickItem *item)
{
    if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) {
        if (item->property("readOnly").toBool())
            return std::nullopt;
        return UsableItem::Use::type;
    }
    if (item->inherits("QQuickMouseArea") || item->inherits("QQuickAbstractButton"))
        return UsableItem::Use::press;
    const auto handlers = item->children();
    for (QObject *handler : handlers)
        if (handler->inherits("QQuickTapHandler") && handler->property("enabled").toBool())
            return UsableItem::Use::press;
    return std::nullopt;
}

QString pathOf(QQuickItem *item)
{
    QStringList names;
    for (QQuickItem *up = item; up; up = up->parentItem())
        if (!up->objectName().isEmpty())
            names.prepend(up->objectName());
    // Without a "_QML" suffix indexOf gives -1, and left(-1) keeps the whole class name.
    const QString type = QString::fromLatin1(item->metaObject()->className());
    return names.join(u'/') + QStringLiteral(" (") + type.left(type.indexOf(QStringLiteral("_QML"))) + u')';
}

QAccessibleInterface *controlOf(QQuickItem *item)
{
    for (QQuickItem *up = item; up; up = up->parentItem())
        if (QAccessibleInterface *candidate = QAccessible::queryAccessibleInterface(up);
            candidate && isControlRole(candidate->role()))
            return candidate;
    return nullptr;
}

void collect(QQuickItem *item, QList<UsableItem> &found)
{
    if (!item->isVisible())
        return;
    if (const auto use = useOf(item); use && shownOnScreen(item))
        found.append({item, *use, controlOf(item), pathOf(item)});
    // Children are visited even when this item has no size or lies outside the window, since they
    // may be drawn beyond its bounds.
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        collect(child, found);
}

}  // namespace

bool isControlRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ListItem:
    case QAccessible::PageTab:
    case QAccessible::Slider:
    case QAccessible::ComboBox:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::SpinBox:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

QList<UsableItem> usableItems(QQuickItem *root)
{
    QList<UsableItem> found;
    collect(root, found);
    return found;
}

#include "keyboard_focus.h"

#include <QGuiApplication>
#include <QQuickWindow>

namespace {

// Scrolls each list that holds the item just far enough that the whole item shows.
void reveal(QQuickItem *item)
{
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (!up->inherits("QQuickFlickable"))
            continue;
        auto *content = qvariant_cast<QQuickItem *>(up->property("contentItem"));
        if (!content)
            continue;
        // Its whole box: a text field's boundingRect() is only its text's.
        const QRectF place = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        const qreal top = up->property("contentY").toReal();
        const qreal origin = up->property("originY").toReal();
        const qreal last = origin + qMax<qreal>(0, up->property("contentHeight").toReal() - up->height());
        qreal wanted = top;
        if (place.bottom() > top + up->height())
            wanted = place.bottom() - up->height();
        if (place.top() < wanted)
            wanted = place.top();
        wanted = qBound(origin, wanted, last);
        if (!qFuzzyCompare(wanted, top))
            up->setProperty("contentY", wanted);
    }
}

}  // namespace

KeyboardFocus::KeyboardFocus(QObject *parent)
    : QObject(parent)
{
    // Every key press and click passes here before any item sees it, and so does every
    // item's focus event.
    qApp->installEventFilter(this);
}

bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
        m_fromKeyboard = true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        m_fromKeyboard = false;
        setItem(nullptr);
        break;
    case QEvent::FocusIn:
        if (auto *item = qobject_cast<QQuickItem *>(watched)) {
            setItem(m_fromKeyboard ? item : nullptr);
            if (m_fromKeyboard)
                reveal(item);
        }
        break;
    default:
        break;
    }
    return false;
}

bool KeyboardFocus::step(QQuickItem *from, int steps)
{
    if (!from)
        return false;
    const QVariant group = from->property("focusGroup");
    if (group.toString().isEmpty())
        return false;
    QQuickItem *at = from;
    for (int left = qAbs(steps); left > 0; --left) {
        QQuickItem *next = at;
        // Bounded: an item outside the chain never comes round again.
        for (int looked = 0; looked < 1000; ++looked) {
            next = next->nextItemInFocusChain(steps > 0);
            if (!next || next == at || next->property("focusGroup") == group)
                break;
        }
        if (!next || next == at || next->property("focusGroup") != group)
            return false;
        at = next;
    }
    if (at == from)
        return false;
    at->forceActiveFocus(Qt::TabFocusReason);
    return true;
}

void KeyboardFocus::setItem(QQuickItem *item)
{
    if (m_item == item)
        return;
    m_item = item;
    emit itemChanged();
}

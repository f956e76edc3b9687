#pragma once
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Where the keyboard's focus is to be shown, and the arrow keys' moves between controls.
//
// A focus ring is for someone steering with keys: a control that took the focus while the
// last input was a key (Tab, an arrow, Enter opening a page) shows it, one that took it
// from a click shows nothing, and a click anywhere hides it, as browsers decide
// ":focus-visible". Qt 6.4 tells the focus reason only to Controls; this covers every item.
// A control that takes the focus from the keyboard is also scrolled into view.
class KeyboardFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The item that has the focus from the keyboard; null after a click.
    Q_PROPERTY(QQuickItem *item READ item NOTIFY itemChanged)

public:
    explicit KeyboardFocus(QObject *parent = nullptr);

    QQuickItem *item() const { return m_item; }

    // The focus moves `steps` controls on along the Tab chain (back when negative),
    // counting only those whose "focusGroup" is the one of `from` (a list's rows, the bottom
    // bar's tabs), from the last to the first and round. False when `from` has no group or
    // none other is in it.
    Q_INVOKABLE bool step(QQuickItem *from, int steps);

signals:
    void itemChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setItem(QQuickItem *item);

    bool m_fromKeyboard = false;  // the last input was a key
    QPointer<QQuickItem> m_item;
};

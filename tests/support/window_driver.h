#pragma once
#include <QDeadlineTimer>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QtQuickTest/quicktest.h>

#include "base/app_settings.h"
#include "page_stack.h"
#include "quick_items.h"

// Drives the program's window as a user does: finds items by objectName, waits (bounded)
// until they are shown and at rest, clicks their centre, types key by key; and, when
// VELMORA_SCREENSHOT_DIR is set, keeps the window as a picture for docs/screenshots.
//
// A hand clicks only what it has seen drawn and standing still. So before every click the
// driver waits until the page stack runs no transition, the item is shown and enabled, and
// two frames in a row have drawn it at the same place: a press that arrives before the
// first frame of a page just pushed can miss the page (docs/test-runs.md).
class WindowDriver
{
public:
    WindowDriver() = default;
    explicit WindowDriver(QQuickWindow *window)
        : m_window(window)
    {
    }
    void setWindow(QQuickWindow *window) { m_window = window; }
    QQuickWindow *window() const { return m_window; }

    QQuickItem *item(const QString &name) const { return findQuickItem(m_window->contentItem(), name); }

    // The item once it is visible and laid out, or null (with a warning) after the wait.
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *target = nullptr;
        if (!QTest::qWaitFor([&] { return (target = item(name)) && target->isVisible() && target->height() > 0; }))
            qWarning("%s is not shown", qPrintable(name));
        return target;
    }

    QString textOf(const QString &name) const
    {
        QQuickItem *target = shown(name);
        return target ? target->property("text").toString() : QString();
    }

    // Waits (bounded) until a hand could click the item (see the class comment); the point
    // to click, or a null point (with a warning) when it never came to rest.
    QPoint atRest(QQuickItem *target) const
    {
        const QDeadlineTimer deadline(5000);
        QPoint last(-1, -1);
        while (!deadline.hasExpired()) {
            if (!target->window() || !target->isVisible() || !target->isEnabled() || target->height() <= 0
                || stackBusy()) {
                last = QPoint(-1, -1);
                QTest::qWait(10);
                continue;
            }
            const QPoint now = clickPoint(target);
            if (now == last)
                return now;
            last = now;
            waitForFrame();
        }
        qWarning("%s did not come to rest", qPrintable(target->objectName()));
        return {};
    }

    // Clicks the item's centre once it is at rest; the pointer moves there first, as a hand
    // moves it.
    bool click(const QString &name) const
    {
        QQuickItem *target = shown(name);
        return target && clickItem(target);
    }
    bool clickItem(QQuickItem *target) const
    {
        QPoint at;
        // An item laid out late (a row just added to a list) can move after it was scrolled
        // to, out of sight: then it is scrolled to again.
        for (int attempt = 0; attempt < 3 && at.isNull(); ++attempt) {
            if (!scrollIntoView(target))
                return false;
            at = atRest(target);
            if (!QRect(QPoint(0, 0), m_window->size()).contains(at))
                at = QPoint();
        }
        if (at.isNull())
            return false;
        QTest::mouseMove(m_window, at);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, at);
        return true;
    }

    // Clicks the field and waits (bounded) until it has the keyboard focus.
    bool focus(const QString &field) const
    {
        if (!click(field))
            return false;
        const bool focused = QTest::qWaitFor([&] {
            QQuickItem *target = item(field);
            return target && target->hasActiveFocus();
        });
        if (!focused)
            qWarning("%s did not take the focus", qPrintable(field));
        return focused;
    }

    // Types at the end of the field's text, one key a character; false when the field
    // never took the focus (nothing is typed then).
    bool type(const QString &field, const QString &text) const
    {
        if (!focus(field))
            return false;
        QTest::keyClick(m_window, Qt::Key_End);
        typeKeys(text);
        return true;
    }

    // Types where the caret is, one key a character: a pair of surrogates (an emoji) is one key.
    void typeKeys(const QString &text) const
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
            i += length - 1;
        }
    }

    // A key pressed and released as a user does, once the page stack runs no transition
    // and the window has drawn what is there (a key before a fresh page's first frame
    // could reach the page below).
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        if (!QTest::qWaitFor([&] { return !stackBusy(); }))
            qWarning("the page stack did not come to rest");
        waitForFrame();
        QTest::keyClick(m_window, key, modifiers);
    }

    // Presses Tab (Shift+Tab, as X sends it: Backtab, backwards) until the item has the
    // keyboard's focus, as a user tabs along a page; false after a round of `most` presses.
    bool tabTo(const QString &name, bool backwards = false, int most = 40) const
    {
        for (int pressed = 0; pressed <= most; ++pressed) {
            QQuickItem *target = item(name);
            if (target && target->hasActiveFocus())
                return true;
            if (pressed < most)
                press(backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        }
        QQuickItem *focused = m_window->activeFocusItem();
        qWarning("%s never had the focus; %s has it", qPrintable(name),
                 focused ? qPrintable(focused->objectName()) : "nothing");
        return false;
    }

    // Waits (bounded) until the item has the keyboard's focus.
    bool waitForFocus(const QString &name, int timeoutMs = 5000) const
    {
        return QTest::qWaitFor(
            [&] {
                QQuickItem *target = item(name);
                return target && target->hasActiveFocus();
            },
            timeoutMs);
    }

    // <dir>/<name>-<scheme>.png, only when VELMORA_SCREENSHOT_DIR names a folder.
    bool snapshot(const QString &name) const
    {
        const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return true;
        QTest::qWait(600);  // for the picture only: let a notice slide away and the caret settle
        const QString scheme = AppSettings::instance().colorScheme().isEmpty() ? QStringLiteral("light")
                                                                               : AppSettings::instance().colorScheme();
        return m_window->grabWindow().save(folder + u'/' + name + u'-' + scheme + QStringLiteral(".png"));
    }

    // Pastes the clipboard into a field, from the keyboard.
    void paste(const QString &field) const
    {
        click(field);
        QTest::keyClick(m_window, Qt::Key_V, Qt::ControlModifier);
    }

    // The back request, as a user gives it, until `kind` is the top page (bounded).
    bool backTo(const QString &kind) const
    {
        return QTest::qWaitFor(
            [&] {
                if (PageStack::instance()->top() == kind)
                    return true;
                QTest::keyClick(m_window, Qt::Key_Escape);
                return PageStack::instance()->top() == kind;
            },
            10000);
    }

    // Waits (bounded) until `kind` is the top page.
    bool waitForPage(const QString &kind, int timeoutMs = 5000) const
    {
        return QTest::qWaitFor([&] { return PageStack::instance()->top() == kind; }, timeoutMs);
    }

    // Waits (bounded) until the item shows a text the predicate accepts; returns that text
    // (or the last one seen).
    template <typename Accept>
    QString waitForText(const QString &name, Accept accept, int timeoutMs = 5000) const
    {
        QString text;
        // Whether the wait ended in time is the caller's to judge, from the text returned.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                QQuickItem *target = item(name);
                text = target && target->isVisible() ? target->property("text").toString() : QString();
                return accept(text);
            },
            timeoutMs));
        return text;
    }

    // The window as it is now, as <path>.png: what a failing step leaves for whoever reads the log.
    bool keepPicture(const QString &path) const { return m_window->grabWindow().save(path); }

    // Drops files onto the middle of the window, as a file manager's drag would end.
    void dropFiles(const QList<QUrl> &files) const
    {
        QMimeData mime;
        mime.setUrls(files);
        const QPoint middle(m_window->width() / 2, m_window->height() / 2);
        QDragEnterEvent enter(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window, &enter);
        QDragMoveEvent move(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window, &move);
        QDropEvent drop(QPointF(middle), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window, &drop);
    }

    // A hand scrolls what it cannot see into view first (a click does it itself): the wheel, turned over the list
    // that holds the item, until its centre shows away from the edges (bounded).
    bool scrollIntoView(QQuickItem *target) const
    {
        QQuickItem *list = target->parentItem();
        while (list && !list->inherits("QQuickFlickable"))
            list = list->parentItem();
        if (!list)
            return true;
        for (int turn = 0; turn < 30; ++turn) {
            QQuickTest::qWaitForPolish(m_window);
            const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()))
                                    .intersected(QRectF(QPointF(0, 0), m_window->size()));
            const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
            // Away from the view's edges, where bars may lie over the list; at the list's end
            // (or start), anywhere it shows.
            const QRectF clear = view.adjusted(0, view.height() / 5, 0, -view.height() / 5);
            const bool above = centre.y() < clear.top();
            const bool below = centre.y() > clear.bottom();
            if (!above && !below)
                return true;
            const bool atEnd = list->property(above ? "atYBeginning" : "atYEnd").toBool();
            if (atEnd && view.contains(centre))
                return true;
            if (atEnd)
                break;
            // Three notches in one turn; towards the user (positive) shows what is above.
            const int towards = above ? 360 : -360;
            const QPointF at = view.center();
            QWheelEvent wheel(at, m_window->mapToGlobal(at), QPoint(), QPoint(0, towards), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(m_window, &wheel);
            // The list glides after a turn: looked at again once it stands still.
            const QDeadlineTimer settled(3000);
            do
                waitForFrame();
            while (!settled.hasExpired() && list->property("moving").toBool());
        }
        qWarning("%s could not be scrolled into view", qPrintable(target->objectName()));
        return false;
    }

    // Asks for a frame and waits (bounded) until it has been drawn.
    void waitForFrame() const
    {
        QSignalSpy drawn(m_window, &QQuickWindow::frameSwapped);
        m_window->update();
        if (!drawn.wait(1000))
            qWarning("the window drew no frame");
    }

private:
    QQuickWindow *m_window = nullptr;

    // The window's page stack is running a push or pop transition.
    bool stackBusy() const
    {
        QQuickItem *stack = item(QStringLiteral("pageStack"));
        return stack && stack->property("busy").toBool();
    }
};

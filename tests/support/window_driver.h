#pragma once
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "app_settings.h"
#include "page_stack.h"
#include "quick_items.h"

// Drives the program's window as a user does: finds items by objectName, waits (bounded)
// until they are shown, clicks their centre, types key by key; and, when
// VELMORA_SCREENSHOT_DIR is set, keeps the window as a picture for docs/screenshots.
class WindowDriver
{
public:
    void setWindow(QQuickWindow *window) { m_window = window; }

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

    bool click(const QString &name) const
    {
        QQuickItem *target = shown(name);
        if (target)
            QTest::mouseClick(m_window, Qt::LeftButton, {}, clickPoint(target));
        return target;
    }

    // Types at the end of the field's text, one key a character.
    void type(const QString &field, const QString &text) const
    {
        click(field);
        QTest::keyClick(m_window, Qt::Key_End);
        // One key a character: a pair of surrogates (an emoji) is one key.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
            i += length - 1;
        }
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
        QTest::qWaitFor(
            [&] {
                QQuickItem *target = item(name);
                text = target && target->isVisible() ? target->property("text").toString() : QString();
                return accept(text);
            },
            timeoutMs);
        return text;
    }

    // The window as it is now, as <path>.png: what a failing step leaves for whoever reads the log.
    bool keepPicture(const QString &path) const { return m_window->grabWindow().save(path); }

private:
    QQuickWindow *m_window = nullptr;
};

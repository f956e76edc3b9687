#pragma once
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "app_settings.h"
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
        for (const QChar character : text)
            QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, QString(character), Qt::NoModifier);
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

private:
    QQuickWindow *m_window = nullptr;
};

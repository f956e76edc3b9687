#pragma once
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "snackbar_util.h"
#include "window_driver.h"

// A notice held still on screen for a look at the window: it slides in at once and stays a
// minute. Returns its card once at rest at the top, or null when it did not get there.
inline QQuickItem *showStillNotice(const WindowDriver &driver, const QString &text)
{
    NoticeQueue::instance()->setDurations(1, 60000);
    NoticeQueue::instance()->show(text);
    QQuickItem *card = nullptr;
    const bool atRest = QTest::qWaitFor([&] {
        card = driver.item(QStringLiteral("notice"));
        return card && card->isVisible() && card->y() == 0;
    });
    return atRest ? card : nullptr;
}

// Sends the notice away and gives the queue its usual durations back; false when it stayed.
inline bool endStillNotice()
{
    auto *notices = NoticeQueue::instance();
    notices->dismiss();
    const bool gone = QTest::qWaitFor([notices] { return !notices->isOnScreen(); });
    notices->setDurations(NoticeQueue::defaultSlideMilliseconds, NoticeQueue::defaultDisplayMilliseconds);
    return gone;
}

// Where the notice's letters are drawn, in the window's coordinates.
inline QRectF stillNoticeLetters(const WindowDriver &driver)
{
    QQuickItem *text = driver.item(QStringLiteral("noticeText"));
    return text->mapRectToScene(
        QRectF(0, 0, text->property("contentWidth").toReal(), text->property("contentHeight").toReal()));
}

// The window as its next frame draws it; null when no frame came.
inline QImage nextFrame(QQuickWindow *window)
{
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    window->update();
    return swapped.wait() ? window->grabWindow() : QImage();
}

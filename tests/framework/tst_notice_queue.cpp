/*
 * Shows notices on a NoticeQueue and follows them through its signals and state, with real timers
 * cut to a few milliseconds. One notice is displayed while later ones wait, and each leaves when
 * its time is up or when dismiss() is called. isShown() turns false as soon as a notice starts to
 * leave; isOnScreen() also covers the slide out.
 */
#include <QSignalSpy>
#include <QtTest>

#include "snackbar_util.h"

class TestNoticeQueue : public QObject
{
    Q_OBJECT

private slots:
    void noticesFollowOneAnotherInTheOrderRaised()
    {
        NoticeQueue queue(nullptr);
        queue.setDurations(5, 30);
        QStringList seen;
        // The guard skips text changes that come while nothing is on screen, so the list holds
        // displayed notices only.
        connect(&queue, &NoticeQueue::textChanged, this, [&] {
            if (queue.isOnScreen())
                seen << queue.text();
        });

        queue.show(QStringLiteral("first"));
        queue.show(QStringLiteral("second"));
        queue.show(QStringLiteral("third"));
        QCOMPARE(queue.text(), QStringLiteral("first"));
        // The first notice is taken up at once and no longer counts as pending, which leaves two
        // of three.
        QCOMPARE(queue.pendingCount(), 2);

        QTRY_COMPARE(seen, (QStringList{"first", "second", "third"}));
        QTRY_VERIFY(!queue.isOnScreen());
    }

    void aNoticeStaysForItsSlideAndDisplayTime()
    {
        NoticeQueue queue(nullptr);
        queue.setDurations(20, 200);
        QSignalSpy shown(&queue, &NoticeQueue::shownChanged);
        QElapsedTimer clock;
        clock.start();
        queue.show(QStringLiteral("hello"));
        QVERIFY(queue.isShown());
        QTRY_VERIFY(!queue.isShown());
        // It never leaves before its time; how late it leaves depends on the machine.
        QVERIFY(clock.elapsed() >= 220);
        // One change for appearing and one for leaving.
        QCOMPARE(shown.count(), 2);
    }

    void dismissSendsTheNoticeAwayAndShowsTheNext()
    {
        NoticeQueue queue(nullptr);
        // A minute of display time is far beyond the wait of QTRY_COMPARE, so only dismiss() can
        // bring up "two" in time.
        queue.setDurations(5, 60000);
        queue.show(QStringLiteral("one"));
        queue.show(QStringLiteral("two"));
        queue.dismiss();
        QVERIFY(!queue.isShown());
        QTRY_COMPARE(queue.text(), QStringLiteral("two"));
        QVERIFY(queue.isShown());
    }
};

QTEST_GUILESS_MAIN(TestNoticeQueue)
#include "tst_notice_queue.moc"

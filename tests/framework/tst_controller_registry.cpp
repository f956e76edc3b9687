/*
 * Puts controllers into a ControllerRegistry and reads back the steps each one recorded. A put
 * runs "init" at once, the first frameRendered() after it runs "ready", and releaseScope() runs
 * "close" on what was put between beginScope() and endScope(). The tests call frameRendered() by
 * hand, so the order of steps depends on no window. A closed controller leaves the lookup at once
 * but is deleted later, which is why QPointers watch the objects.
 */
#include <QPointer>
#include <QtTest>

#include "controller_registry.h"
#include "recording_controller.h"

class TestControllerRegistry : public QObject
{
    Q_OBJECT

private slots:
    void firstRegisteredInstanceWins()
    {
        ControllerRegistry registry(nullptr);
        auto *first = new RecordingController;
        // Held in a QPointer because the registry gets rid of this object; a raw pointer would
        // dangle by the last check.
        QPointer<RecordingController> second = new RecordingController;

        QCOMPARE(registry.put(first), first);
        QCOMPARE(registry.put(second.data()), first);
        QCOMPARE(registry.find<RecordingController>(), first);
        // A single "init" shows that the second put did not initialise the winner again.
        QCOMPARE(first->steps, QStringList{"init"});
        QTRY_VERIFY(second.isNull());  // the newcomer is dropped
    }

    void readyRunsAfterTheFirstFrameOnly()
    {
        ControllerRegistry registry(nullptr);
        auto *controller = registry.put(new RecordingController);
        QCOMPARE(controller->steps, QStringList{"init"});

        registry.frameRendered();
        QCOMPARE(controller->steps, (QStringList{"init", "ready"}));
        registry.frameRendered();
        QCOMPARE(controller->steps, (QStringList{"init", "ready"}));
    }

    void scopedControllersAreClosedAndRemovedWithTheirScope()
    {
        ControllerRegistry registry(nullptr);
        auto *lifelong = registry.put(new RecordingController);
        // The argument is given before the controller exists and the scope ends before the frame,
        // so it has to be kept for the controller until its ready step.
        registry.beginScope(7, QStringLiteral("argument"));
        QPointer<OtherRecordingController> scoped = registry.put(new OtherRecordingController);
        registry.endScope();
        registry.frameRendered();
        QCOMPARE(scoped->argumentAtReady, QVariant(QStringLiteral("argument")));
        // Put before the scope began, so it gets no argument although its ready step runs in the
        // same frame.
        QVERIFY(!lifelong->argumentAtReady.isValid());

        registry.releaseScope(7);
        QCOMPARE(scoped->steps, (QStringList{"init", "ready", "close"}));
        // The lookup is empty before the event loop has run, so nobody can find a closed
        // controller that still awaits deletion.
        QCOMPARE(registry.find<OtherRecordingController>(), nullptr);
        QCOMPARE(registry.find<RecordingController>(), lifelong);
        QTRY_VERIFY(scoped.isNull());

        // The type can be registered afresh once its page has gone.
        auto *again = new OtherRecordingController;
        QCOMPARE(registry.put(again), again);
    }

    void closedBeforeItsFirstFrameNeverGetsReady()
    {
        ControllerRegistry registry(nullptr);
        registry.beginScope(3, {});
        QPointer<RecordingController> controller = registry.put(new RecordingController);
        registry.endScope();
        registry.releaseScope(3);
        QCOMPARE(controller->steps, (QStringList{"init", "close"}));
        QCOMPARE(registry.find<RecordingController>(), nullptr);

        // Its deletion is deferred, so it still exists when the frame arrives.
        registry.frameRendered();
        // No event loop has run since the release; QTRY_VERIFY below is the first to run one, and
        // only then does the pointer clear.
        QVERIFY(controller);
        QCOMPARE(controller->steps, (QStringList{"init", "close"}));
        QTRY_VERIFY(controller.isNull());
    }
};

QTEST_GUILESS_MAIN(TestControllerRegistry)
#include "tst_controller_registry.moc"

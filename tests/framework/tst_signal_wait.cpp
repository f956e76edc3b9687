// Waiting for a signal inside a coroutine: the wait resumes its coroutine exactly once,
// whatever else the sender emits meanwhile. QCoro 0.8's own signal awaiter does not: a second
// emission queued before the first resumption reaches the awaiter after it is freed.
#include "base/signal_wait.h"

#include <QCoroTask>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

class Sender : public QObject
{
    Q_OBJECT

signals:
    void happened(int value);
};

struct Outcome {
    int resumed = 0;
    bool fired = false;
};

// Awaits one emission (or the end of the wait), then ends: its frame is gone once it resumes.
QCoro::Task<> waitOnce(Sender *sender, std::chrono::milliseconds timeout, std::shared_ptr<Outcome> outcome)
{
    SignalWait wait(sender, &Sender::happened, timeout);
    outcome->fired = co_await wait;
    ++outcome->resumed;
}

}  // namespace

class TestSignalWait : public QObject
{
    Q_OBJECT

private slots:
    // Emitted twice in one turn of the event loop: the second call finds the wait ended.
    // Under AddressSanitizer a late call into a freed awaiter is a heap-use-after-free.
    void aSecondEmissionInTheSameTurnIsIgnored()
    {
        Sender sender;
        auto outcome = std::make_shared<Outcome>();
        waitOnce(&sender, -1ms, outcome);
        emit sender.happened(1);
        emit sender.happened(2);
        QCOMPARE(outcome->resumed, 0);  // never inside the emission
        QTRY_COMPARE(outcome->resumed, 1);
        emit sender.happened(3);
        QCoreApplication::processEvents();
        QCOMPARE(outcome->resumed, 1);
        QVERIFY(outcome->fired);
    }

    // The same under a time-out, and with several waits on one sender at once.
    void manyWaitsOnOneSenderEachResumeOnce()
    {
        Sender sender;
        std::vector<std::shared_ptr<Outcome>> outcomes;
        for (int i = 0; i < 5; ++i) {
            outcomes.push_back(std::make_shared<Outcome>());
            waitOnce(&sender, 60s, outcomes.back());
        }
        for (int i = 0; i < 3; ++i)
            emit sender.happened(i);
        QTRY_VERIFY(std::all_of(outcomes.begin(), outcomes.end(), [](const auto &o) { return o->resumed == 1; }));
        QCoreApplication::processEvents();
        for (const auto &outcome : outcomes) {
            QCOMPARE(outcome->resumed, 1);
            QVERIFY(outcome->fired);
        }
    }

    void theWaitEndsWithoutTheSignal_data()
    {
        QTest::addColumn<bool>("destroySender");
        QTest::newRow("time-out") << false;
        QTest::newRow("sender destroyed") << true;
    }

    void theWaitEndsWithoutTheSignal()
    {
        QFETCH(bool, destroySender);
        auto sender = std::make_unique<Sender>();
        auto outcome = std::make_shared<Outcome>();
        waitOnce(sender.get(), destroySender ? -1ms : 0ms, outcome);
        if (destroySender)
            sender.reset();
        QTRY_COMPARE(outcome->resumed, 1);
        QVERIFY(!outcome->fired);
        if (sender)
            emit sender->happened(1);  // after the time-out: nobody is waiting
        QCoreApplication::processEvents();
        QCOMPARE(outcome->resumed, 1);
    }
};

QTEST_GUILESS_MAIN(TestSignalWait)
#include "tst_signal_wait.moc"

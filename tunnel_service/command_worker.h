#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThread>
#include <functional>
#include <memory>

// Runs the service's blocking system commands (`ip`, `resolvectl`) away from its event loop,
// which serves every client: a slow or hanging command must not keep `status` from being
// answered. Jobs run one at a time, in the order given, on one thread of its own, so the
// order of operations (routes after the device is up, undo before the device goes) holds as
// if they ran in line; each command keeps its own time limit (runCommand).
//
// A job must touch nothing the event loop's thread uses meanwhile: it gets what it works on
// by value or as a shared object that only jobs use.
class CommandWorker
{
public:
    // The thread starts at once: made at start-up, it is no descriptor more later.
    CommandWorker();
    ~CommandWorker();  // runs the jobs queued, then ends the thread
    CommandWorker(const CommandWorker &) = delete;
    CommandWorker &operator=(const CommandWorker &) = delete;

    // Runs job on the worker and then done with its result on the event loop's thread,
    // unless context is gone by then.
    template <typename Result>
    void run(QObject *context, std::function<Result()> job, std::function<void(const Result &)> done)
    {
        auto promise = std::make_shared<QPromise<Result>>();
        auto *watcher = new QFutureWatcher<Result>(context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)] {
            watcher->deleteLater();
            done(watcher->result());
        });
        watcher->setFuture(promise->future());
        promise->start();
        post([promise, job = std::move(job)] {
            promise->addResult(job());
            promise->finish();
        });
    }

    // Blocks until every job given so far has run: for an exiting service only.
    void waitForIdle();

private:
    void post(std::function<void()> job);

    QThread m_thread;
    QObject *m_inThread;  // lives in m_thread, and goes with it: what jobs are posted to, in order
};

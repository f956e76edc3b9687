#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <memory>
#include <utility>

// Awaits the next emission of a signal, or the end of a time-out; the result is true when
// the signal came. Bind it to a name before awaiting it:
//     SignalWait settled(this, &TunnelClient::callSettled, 30s);
//     if (!co_await settled) …
//
// Why not QCoro's own signal awaiter: it queues its resumption with the sender as context,
// so a signal emitted twice before the first queued call runs leaves a second call aimed at
// an awaiter that is already gone, and the process crashes. Here each wait has its own
// context object and a shared state: calls that come after the wait has ended do nothing.
template <typename Sender, typename Signal>
class SignalWait
{
public:
    // A negative time-out waits for the signal only (or for the sender to be destroyed).
    SignalWait(Sender *sender, Signal signal, std::chrono::milliseconds timeout = std::chrono::milliseconds(-1))
        : m_sender(sender)
        , m_signal(signal)
        , m_timeout(timeout)
    {
    }

    bool await_ready() const noexcept { return m_sender.isNull(); }

    void await_suspend(std::coroutine_handle<> waiter)
    {
        auto state = m_state;
        state->waiter = waiter;
        auto *context = new QObject;
        // Resumes once; later calls, queued before the context went, find the wait ended.
        auto finish = [state, context](bool fired) {
            if (std::exchange(state->ended, true))
                return;
            state->fired = fired;
            context->deleteLater();  // takes its connections, timer and queued calls with it
            state->waiter.resume();
        };
        // Queued, so the awaiting coroutine never runs inside the sender's emission.
        QObject::connect(
            m_sender.data(), m_signal, context, [finish](auto &&...) { finish(true); }, Qt::QueuedConnection);
        QObject::connect(
            m_sender.data(), &QObject::destroyed, context, [finish] { finish(false); }, Qt::QueuedConnection);
        if (m_timeout.count() >= 0)
            QTimer::singleShot(m_timeout, context, [finish] { finish(false); });
    }

    bool await_resume() const noexcept { return m_state->fired; }

private:
    struct State {
        std::coroutine_handle<> waiter;
        bool ended = false;
        bool fired = false;
    };

    QPointer<Sender> m_sender;
    Signal m_signal;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

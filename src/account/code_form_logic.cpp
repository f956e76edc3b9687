/*
 * Runs the two requests of a code form and turns their outcome into notices. Both sendCode and
 * submit raise a busy flag, pass the task to HttpClient::deliver with one handler for an answer
 * and one for a failure, and lower the flag in either. A delivered answer can still be a refusal,
 * which showIfRefused sorts out by its code; sendCode starts the countdown only after an accepted
 * request.
 */
#include "code_form_logic.h"

#include "account_answer.h"
#include "http/http_client.h"
#include "messages.h"
#include "resend_countdown.h"
#include "snackbar_util.h"

namespace {
// The answer's refusal, or nothing: code 0 is for the caller.
bool showIfRefused(const AccountAnswer &answer)
{
    if (answer.code == AccountAnswer::success)
        return false;
    showSuccess(answer.msg);
    return true;
}
}  // namespace

CodeFormLogic::CodeFormLogic(QObject *parent)
    : Controller(parent)
    , m_countdown(new ResendCountdown(this))
{
    connect(m_countdown, &ResendCountdown::changed, this, &CodeFormLogic::countdownChanged);
}

bool CodeFormLogic::canSend() const
{
    return m_countdown->canSend();
}

int CodeFormLogic::secondsLeft() const
{
    return m_countdown->secondsLeft();
}

bool CodeFormLogic::isCountingDown() const
{
    return m_countdown->isRunning();
}

void CodeFormLogic::startCountdown()
{
    m_countdown->start();
}

void CodeFormLogic::onClose()
{
    m_countdown->cancel();
}

void CodeFormLogic::sendCode(QCoro::Task<HttpResult> &&request)
{
    setSending(true);
    HttpClient::deliver(
        std::move(request), this,
        [this](const HttpValue &body) {
            setSending(false);
            if (showIfRefused(AccountAnswer::from(body)))
                return;
            showSuccess(translated(QStringLiteral("send_code_success")));
            startCountdown();
        },
        [this](const QString &message, int) {
            setSending(false);
            showSuccess(message);
        });
}

void CodeFormLogic::submit(QCoro::Task<HttpResult> &&request, std::function<void(bool)> setBusy,
                           const QString &successKey)
{
    setBusy(true);
    // The handlers hold their own copies of `setBusy` and `successKey`, since both parameters may
    // be gone by the time the answer arrives.
    HttpClient::deliver(
        std::move(request), this,
        [setBusy, successKey](const HttpValue &body) {
            if (!showIfRefused(AccountAnswer::from(body)))
                showSuccess(translated(successKey));  // the page stays open, its fields as they are
            setBusy(false);
        },
        [setBusy](const QString &message, int) {
            showSuccess(message);
            setBusy(false);
        });
}

// The conditions are evaluated before the call, so the order decides only which notice appears:
// {false, a}, {true, b}, {true, c} shows b and returns false. An empty list passes.
bool CodeFormLogic::passes(std::initializer_list<std::pair<bool, const char *>> failedAndNoticeKey)
{
    for (const auto &[failed, noticeKey] : failedAndNoticeKey) {
        if (failed) {
            showSuccess(translated(QString::fromLatin1(noticeKey)));
            return false;
        }
    }
    return true;
}

void CodeFormLogic::setSending(bool sending)
{
    if (sending == m_sending)
        return;
    m_sending = sending;
    emit sendingChanged();
}

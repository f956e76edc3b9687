#pragma once
#include <QCoroTask>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "controller.h"
#include "http/http_result.h"

class ResendCountdown;

// What the registration and the reset pages share: a send-code button that shows a
// spinner while its request runs and then counts down before it may send again, and a
// submit button busy while its request runs. Service answers are shown as notices.
class CodeFormLogic : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the base of the registration and reset controllers")
    Q_PROPERTY(bool canSend READ canSend NOTIFY countdownChanged)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY countdownChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)

public:
    explicit CodeFormLogic(QObject *parent = nullptr);

    bool canSend() const;
    int secondsLeft() const;
    bool sending() const { return m_sending; }
    bool isCountingDown() const;

    // Starts the resend countdown; runs after the service has accepted a code request.
    void startCountdown();

signals:
    void countdownChanged();
    void sendingChanged();

protected:
    void onClose() override;

    // Sends a code request: spinner, then the success notice and the countdown, or the
    // service's refusal or the failure as a notice.
    void sendCode(QCoro::Task<HttpResult> &&request);
    // Sends the form, busy while it runs; code 0 shows `successKey`'s text.
    void submit(QCoro::Task<HttpResult> &&request, std::function<void(bool)> setBusy, const QString &successKey);
    // Shows the first failing check's notice; true when every check passed.
    static bool passes(std::initializer_list<std::pair<bool, const char *>> failedAndNoticeKey);

private:
    void setSending(bool sending);

    ResendCountdown *m_countdown;
    bool m_sending = false;
};

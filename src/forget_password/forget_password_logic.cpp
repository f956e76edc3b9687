#include "forget_password_logic.h"

#include "account_requests.h"

ForgetPasswordLogic::ForgetPasswordLogic(QObject *parent)
    : CodeFormLogic(parent)
{
}

void ForgetPasswordLogic::getVerificationCode()
{
    if (!passes({{m_usernameInput.isEmpty(), "input_username"}}))
        return;
    sendCode(AccountRequests::sendResetCode(m_usernameInput));
}

void ForgetPasswordLogic::resetPassword()
{
    if (m_resetting)
        return;  // Enter on the last field, like the button while it is busy, sends no second one
    // Taken as they are (no trimming) and checked in this order.
    if (!passes({{m_usernameInput.isEmpty(), "input_username"},
                 {m_passwordInput.isEmpty(), "inputPassword"},
                 {m_passwordInput != m_retypeInput, "password_dismatch"},
                 {m_codeInput.isEmpty(), "input_code"}}))
        return;
    submit(
        AccountRequests::resetPassword(m_usernameInput, m_passwordInput, m_codeInput),
        [this](bool busy) { setResetting(busy); }, QStringLiteral("resetPasswordSuccess"));
}

void ForgetPasswordLogic::setResetting(bool resetting)
{
    // Repeated reports of the same state emit no signal.
    if (resetting == m_resetting)
        return;
    m_resetting = resetting;
    emit resettingChanged();
}

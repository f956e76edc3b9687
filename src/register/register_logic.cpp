#include "register_logic.h"

#include "account_requests.h"
#include "page_stack.h"

RegisterLogic::RegisterLogic(QObject *parent)
    : CodeFormLogic(parent)
{
}

void RegisterLogic::getVerificationCode()
{
    // The address is enough here, so a code can be requested while the other fields are empty.
    if (!passes({{m_emailInput.isEmpty(), "inputEmail"}}))
        return;
    sendCode(AccountRequests::sendRegistrationCode(m_emailInput));
}

void RegisterLogic::registerAccount()
{
    if (m_registering)
        return;  // Enter on the last field, like the button while it is busy, sends no second one
    // Taken as they are (no trimming) and checked in this order.
    if (!passes({{m_usernameInput.isEmpty(), "input_username"},
                 {m_passwordInput.isEmpty(), "inputPassword"},
                 {m_passwordInput != m_retypeInput, "password_dismatch"},
                 {m_emailInput.isEmpty(), "inputEmail"},
                 {m_codeInput.isEmpty(), "input_code"}}))
        return;
    submit(
        AccountRequests::registerAccount(m_usernameInput, m_passwordInput, m_emailInput, m_codeInput),
        [this](bool busy) { setRegistering(busy); }, QStringLiteral("registerSuccess"));
}

void RegisterLogic::backToLogin()
{
    PageStack::instance()->close(QStringLiteral("RegisterPage"));
}

void RegisterLogic::setRegistering(bool registering)
{
    if (registering == m_registering)
        return;
    m_registering = registering;
    emit registeringChanged();
}

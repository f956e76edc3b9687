/*
 * Runs the sign-in page: checks the inputs, sends the request and acts on the answer. Success
 * stores the token and starts getInfo(), which closes the page once the home controller confirms
 * the session. A refusal because of another device makes askForCode() request a code, after which
 * the user signs in again with it.
 */
#include "login_logic.h"

#include "account_answer.h"
#include "account_requests.h"
#include "controller_registry.h"
#include "home_logic.h"
#include "http/http_client.h"
#include "messages.h"
#include "page_stack.h"
#include "snackbar_util.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"

namespace {
const QString badCredentials = QStringLiteral("Bad credentials");
const QString signedInElsewhere = QStringLiteral("账号已在其他设备登录，请先注销该设备");

// Matches the message-and-code shape of a failure callback, so askForCode() can pass it directly;
// the code is ignored.
void showFailure(const QString &message, int)
{
    showSuccess(message);
}
}  // namespace

LoginLogic::LoginLogic(QObject *parent)
    : Controller(parent)
{
}

void LoginLogic::login()
{
    // Taken as they are: no trimming.
    const QString username = m_usernameInput, password = m_passwordInput, code = m_codeInput;
    // The checks return before the busy flag is set, and the first empty field is the one
    // reported.
    if (username.isEmpty())
        return showSuccess(translated(QStringLiteral("input_username")));
    if (password.isEmpty())
        return showSuccess(translated(QStringLiteral("inputPassword")));
    if (m_needCode && code.isEmpty())
        return showSuccess(translated(QStringLiteral("input_code")));

    setLoggingIn(true);
    // The user name is captured by copy: if the field is edited while the request runs, a code
    // still goes to the account that was submitted.
    HttpClient::deliver(
        AccountRequests::signIn(username, password, m_needCode ? code : QString()), this,
        [this, username](const HttpValue &body) {
            takeSignInAnswer(body, username);
            setLoggingIn(false);
        },
        [this](const QString &message, int failureCode) {
            showFailure(message, failureCode);
            setLoggingIn(false);
        });
}

// Refusals are told apart by their exact text, so the constants above must match the service's
// wording character for character; other messages are shown as received.
void LoginLogic::takeSignInAnswer(const HttpValue &body, const QString &username)
{
    const AccountAnswer answer = AccountAnswer::from(body);
    if (answer.code == AccountAnswer::success) {
        // Memory holds the token at once, so the disk write is not waited for.
        PreferenceStore::instance()->writeText(PrefKey::token, answer.token);
        getInfo();  // not awaited: the button is usable again meanwhile
    } else if (answer.msg == badCredentials) {
        showSuccess(QStringLiteral("用户名或密码错误"));
    } else if (answer.msg == signedInElsewhere) {
        askForCode(username);
    } else {
        showSuccess(answer.msg);
    }
}

void LoginLogic::askForCode(const QString &username)
{
    HttpClient::deliver(
        AccountRequests::sendSignInCode(username), this,
        [this](const HttpValue &body) {
            const AccountAnswer answer = AccountAnswer::from(body);
            if (answer.code != AccountAnswer::success)
                return showSuccess(answer.msg);
            // Set after the service accepts the request, and from then on login() insists on a
            // code. A repeated send emits no second signal.
            if (!m_needCode) {
                m_needCode = true;
                emit needCodeChanged();
            }
        },
        showFailure);
}

QCoro::Task<> LoginLogic::getInfo()
{
    // Made before the co_await, because the controller may be destroyed while the request is
    // pending; members must not be touched until the pointer has been tested.
    QPointer<LoginLogic> self(this);
    const HttpResult result = co_await AccountRequests::accountInfo();
    if (!self)
        co_return;  // the page was closed meanwhile
    if (!result.isSuccess())
        co_return showSuccess(result.message());
    const AccountAnswer answer = AccountAnswer::from(result.value());
    if (answer.code == AccountAnswer::loginExpired)
        co_return showSuccess(AccountAnswer::loginExpiredNotice);  // the new token stays stored
    if (answer.code != AccountAnswer::success)
        co_return showSuccess(answer.msg);
    HomeLogic *homeLogic = home();
    // The page stays open when no home controller is registered or it does not confirm the
    // session.
    if (homeLogic && homeLogic->confirmSession(answer))
        PageStack::instance()->close(QStringLiteral("LoginPage"));
}

void LoginLogic::toggleObscurePassword()
{
    m_obscurePassword = !m_obscurePassword;
    emit obscurePasswordChanged();
}

void LoginLogic::setLoggingIn(bool loggingIn)
{
    if (loggingIn == m_loggingIn)
        return;
    m_loggingIn = loggingIn;
    emit loggingInChanged();
}

HomeLogic *LoginLogic::home() const
{
    return ControllerRegistry::instance()->find<HomeLogic>();
}

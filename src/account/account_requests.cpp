/*
 * Maps each account operation to one HTTP call. The public functions are thin: they choose path,
 * parameters and options, then hand over to the local post or get, which fetch the HttpClient and
 * await it. Two path styles meet here: paths with a leading slash are passed to the client as they
 * are, while registration and reset build a full URL through absolute(). The service's answer is
 * not interpreted; callers receive the HttpResult as it came.
 */
#include "account_requests.h"

#include "base/app_settings.h"
#include "http/http_client.h"

namespace {

const QByteArray formType = "application/x-www-form-urlencoded; charset=UTF-8";

HttpOptions formOptions()
{
    HttpOptions options;
    options.headers.set("Content-Type", formType);
    return options;
}

// Registration and reset name the account host in full rather than going through the
// base URL; the URL is the same.
QString absolute(const QString &path)
{
    // The slash is added here, so `path` must come without one.
    return QStringLiteral("https://") + AppSettings::instance().accountHost() + u'/' + path;
}

// Parameters are taken by value and moved on because the coroutine can still be running after its
// caller has returned, as with signIn's local `options`. Without a client the task yields a
// failure with code -1 instead of dereferencing null.
QCoro::Task<HttpResult> post(QString target, HttpParams body, HttpParams query, HttpOptions options)
{
    HttpClient *client = HttpClient::instance();
    if (!client)
        co_return HttpResult::failure(QStringLiteral("no HTTP client"), -1);
    co_return co_await client->post(std::move(target), std::move(body), std::move(query), std::move(options));
}

QCoro::Task<HttpResult> get(QString target, HttpParams query)
{
    HttpClient *client = HttpClient::instance();
    if (!client)
        co_return HttpResult::failure(QStringLiteral("no HTTP client"), -1);
    co_return co_await client->get(std::move(target), std::move(query));
}

}  // namespace

namespace AccountRequests {

// The credentials form the body; the second-device code travels in the `vcode` header, which is
// left out altogether when the code is empty.
QCoro::Task<HttpResult> signIn(QString username, QString password, QString code)
{
    HttpOptions options = formOptions();
    if (!code.isEmpty())
        options.headers.set("vcode", code.toUtf8());
    return post(QStringLiteral("/token/login"),
                {{QStringLiteral("username"), username}, {QStringLiteral("password"), password}}, {}, options);
}

// Same service path as sendResetCode, but given relative and without the form content type.
QCoro::Task<HttpResult> sendSignInCode(QString username)
{
    return post(QStringLiteral("/verification/mail/sendCodeByUserName"), {}, {{QStringLiteral("username"), username}},
                {});
}

QCoro::Task<HttpResult> accountInfo()
{
    return get(QStringLiteral("/sys/user/sysInfo"), {});
}

QCoro::Task<HttpResult> signOut()
{
    return get(QStringLiteral("/sys/device/logout"),
               {{QStringLiteral("device"), QStringLiteral("Windows")},
                {QStringLiteral("application"), QStringLiteral("VelmoraVPN")}});
}

QCoro::Task<HttpResult> sendRegistrationCode(QString email)
{
    return post(absolute(QStringLiteral("verification/mail/sendCode")), {}, {{QStringLiteral("email"), email}},
                formOptions());
}

QCoro::Task<HttpResult> registerAccount(QString username, QString password, QString email, QString code)
{
    return post(absolute(QStringLiteral("sys/mail/register")), {},
                {{QStringLiteral("username"), username},
                 {QStringLiteral("password"), password},
                 {QStringLiteral("email"), email},
                 {QStringLiteral("captcha"), code}},
                formOptions());
}

QCoro::Task<HttpResult> sendResetCode(QString username)
{
    return post(absolute(QStringLiteral("verification/mail/sendCodeByUserName")), {},
                {{QStringLiteral("username"), username}}, formOptions());
}

QCoro::Task<HttpResult> resetPassword(QString username, QString newPassword, QString code)
{
    return post(absolute(QStringLiteral("sys/user/resetPassword")), {},
                {{QStringLiteral("username"), username},
                 {QStringLiteral("newPassword"), newPassword},
                 {QStringLiteral("captcha"), code}},
                formOptions());
}

}  // namespace AccountRequests

// The account service's stand-in over real HTTPS on loopback, as the program meets it:
// the account's life from registration to sign-out and reset, refusals of bad requests,
// token and code expiry on a clock the test sets, and what the service keeps and logs.
#include "account_service.h"
#include "test_certificates.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTimeZone>
#include <QtTest>
#include <openssl/evp.h>

using namespace std::chrono_literals;

namespace {

// The refusal of a sign-in while another session of the account is live: it asks for that device
// to be signed out first. Like the texts below it is compared word for word with the service's
// answer.
const QString otherDevice = QStringLiteral("账号已在其他设备登录，请先注销该设备");
const QString badCredentials = QStringLiteral("Bad credentials");
const QString loginExpired = QStringLiteral("Login expired, please sign in again");
// One text covers a code that was never sent, one already used and one made void, so a test cannot
// tell these cases apart by the message.
const QString noCode = QStringLiteral("No code is waiting (none was sent, or it was used or void): ask for a new one");
const QString alicePassword = QStringLiteral("alice-password");
const QString aliceAddress = QStringLiteral("alice@velmora.test");

// What the tests keep of a reply. The default values matter: a request that got no answer has
// status 0 and code -1, neither of which can pass for a success.
struct Answer {
    int status = 0;
    QByteArray contentType;
    QJsonObject json;

    // Gives -1 when the field is missing or not a number, since 0 means success.
    int code() const { return json.value("code").toInt(-1); }
    QString msg() const { return json.value("msg").toString(); }
    // The token stands beside "data" in the answer, not inside it.
    QString token() const { return json.value("token").toString(); }
    // What is wrong with the envelope every answer has, or an empty text.
    QString envelopeProblem() const
    {
        // The HTTP status is 200 for refusals too; codes such as 401 and 405 are found only in the
        // JSON.
        if (status != 200 || contentType != "application/json")
            return QStringLiteral("status %1, content type %2").arg(status).arg(QString::fromLatin1(contentType));
        // The three fields must be there even in a refusal, where the message says why and "data"
        // is still an object.
        if (!json.value("code").isDouble() || !json.value("msg").isString() || !json.value("data").isObject())
            return QStringLiteral("no envelope: ") + QString::fromUtf8(QJsonDocument(json).toJson());
        return {};
    }
};

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A code that is not this one.
QString otherThan(const QString &code)
{
    // Adds one and wraps round, padded to six digits: 000041 gives 000042 and 999999 gives 000000.
    // The result thus has the right form and still differs from the code.
    return QStringLiteral("%1").arg((code.toInt() + 1) % 1'000'000, 6, 10, QLatin1Char('0'));
}

// Works the hash out apart from the service, with OpenSSL's PBKDF2 over SHA-256, so that a stored
// hash can be compared with a second calculation. The buffer's 32 bytes set the length of the
// result.
QByteArray pbkdf2(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray hash(32, '\0');
    PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                      int(salt.size()), iterations, EVP_sha256(), int(hash.size()),
                      reinterpret_cast<unsigned char *>(hash.data()));
    return hash;
}

}  // namespace

// Each test gets a new service with one account, alice, and a clock that stands still until the
// test moves it. Requests go out through send() and the small helpers around it; what the service
// does on the side comes back through functions given to it, with mailed codes landing in m_codes
// and log lines in m_log.
class TestAccountService : public QObject
{
    Q_OBJECT

    QDateTime m_now;
    std::unique_ptr<AccountService> m_service;
    QHash<QString, QString> m_codes;  // the latest code mailed to each address
    QStringList m_mailedAddresses;
    QStringList m_log;
    QNetworkAccessManager m_network;

    // One request as the program sends it; the reply has finished on return.
    Answer send(const QByteArray &method, const QString &path, const QString &query = {}, const QByteArray &form = {},
                const QByteArray &token = {}, const QByteArray &vcode = {})
    {
        QUrl url(m_service->origin() + path);
        // The query arrives already encoded. Strict mode takes it as it is, where the default mode
        // would try to mend stray percent signs.
        url.setQuery(query, QUrl::StrictMode);
        QNetworkRequest request(url);
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // Only this request's settings are changed: the test authority takes the place of the
        // usual ones, so the certificate is still checked and the process-wide default stays as it
        // was.
        ssl.setCaCertificates(QSslCertificate::fromPath(TestCertificates::shared().caFile()));
        request.setSslConfiguration(ssl);
        request.setRawHeader("device", "Windows");
        request.setRawHeader("application", "VelmoraVPN");
        // An empty token sends no header at all, which is what the row "information without token"
        // relies on.
        if (!token.isEmpty())
            request.setRawHeader("token", token);
        if (!vcode.isEmpty())
            request.setRawHeader("vcode", vcode);
        if (method == "POST")
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        // This call takes the method as text, so one path serves GET and POST. The pointer frees
        // the reply on return; otherwise it would stay with the network manager.
        std::unique_ptr<QNetworkReply> reply(m_network.sendCustomRequest(request, method, form));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // A reply that has already finished sends no further signal, and waiting for one would use
        // up the full twenty seconds.
        if (!reply->isFinished())
            finished.wait(20000);
        Answer answer;
        // Without an answer this is 0, and envelopeProblem() then reports it.
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        // A body that is not JSON gives an empty object, so code() is -1.
        answer.json = QJsonDocument::fromJson(reply->readAll()).object();
        return answer;
    }

    // The mailed code travels in a header, not in the form, and is left out when empty: that is
    // the plain sign-in by password.
    Answer signIn(const QString &user, const QString &password, const QString &vcode = {})
    {
        // Both values go in with one arg() call. With two calls in a row, an encoded plus sign in
        // the user name, %2B, would be taken for the second place marker.
        return send("POST", "/token/login", {},
                    QStringLiteral("username=%1&password=%2").arg(encoded(user), encoded(password)).toLatin1(), {},
                    vcode.toLatin1());
    }
    Answer information(const QString &token) { return send("GET", "/sys/user/sysInfo", {}, {}, token.toLatin1()); }
    Answer signOut(const QString &token)
    {
        return send("GET", "/sys/device/logout", "device=Windows&application=VelmoraVPN", {}, token.toLatin1());
    }
    // Names the account and lets the service find its address. The code serves for a sign-in as
    // well as for a password reset.
    Answer sendAccountCode(const QString &user)
    {
        return send("POST", "/verification/mail/sendCodeByUserName", "username=" + encoded(user));
    }
    // For an address that has no account yet, so it is the address that is named and not a user.
    Answer sendRegistrationCode(const QString &address)
    {
        return send("POST", "/verification/mail/sendCode", "email=" + encoded(address));
    }
    // The values go in the query and the body stays empty, although it is a POST; only the sign-in
    // sends a form.
    Answer registerAccount(const QString &user, const QString &password, const QString &address, const QString &code)
    {
        return send("POST", "/sys/mail/register",
                    QStringLiteral("username=%1&password=%2&email=%3&captcha=%4")
                        .arg(encoded(user), encoded(password), encoded(address), encoded(code)));
    }
    Answer resetPassword(const QString &user, const QString &password, const QString &code)
    {
        return send("POST", "/sys/user/resetPassword",
                    QStringLiteral("username=%1&newPassword=%2&captcha=%3")
                        .arg(encoded(user), encoded(password), encoded(code)));
    }

private slots:
    void init()
    {
        // A fixed moment in UTC, so results depend neither on the day of the run nor on the
        // computer's time zone.
        m_now = QDateTime(QDate(2030, 1, 1), QTime(12, 0), QTimeZone::utc());
        m_codes.clear();
        m_mailedAddresses.clear();
        m_log.clear();
        // The network manager outlives each service. Its kept connections lead to the old one, so
        // they are dropped before a new one takes its place.
        m_network.clearConnectionCache();
        // The service asks the clock function for the time, so assigning m_now is enough to move
        // it. Tokens last one hour, which the expiry test counts on.
        m_service = std::make_unique<AccountService>(AccountService::Options{
            .clock = [this] { return m_now; },
            .tokenLifetime = 1h,
            .log = [this](const QString &line) { m_log << line; },
        });
        // Takes the place of real mail. The hash keeps the newest code for each address, while the
        // list keeps one line for each mail, so that a test can also count them.
        m_service->setMailDelivery([this](const QString &address, const QString &subject, const QString &body) {
            QVERIFY(!subject.isEmpty());
            m_mailedAddresses << address;
            m_codes.insert(address, AccountService::codeIn(body));
        });
        // An empty text means the account was added; otherwise it says what was wrong.
        QCOMPARE(m_service->addAccount("alice", alicePassword, aliceAddress), QString());
    }

    // Each step's answer is checked before the next runs; tokens and codes carry over.
    void anAccountFromRegistrationToSignOutAndReset()
    {
        const QString user = "bob", password = "bob-password-1", newPassword = "bob-password-2";
        const QString address = "bob@velmora.test";
        QString first, second, third, shownName;
        // Puts the answer's token in the given variable and passes the answer on, so a step can
        // keep its token and still be checked like the others.
        const auto keep = [](QString &token, Answer answer) {
            token = answer.token();
            return answer;
        };
        // The call is a function and not a ready answer because later steps need what earlier ones
        // bring: tokens and codes are read through references at the moment the step runs.
        struct Step {
            const char *what;
            std::function<Answer()> call;
            int code;
            QString msg;
        };
        // The order is the test. A second sign-in is refused while a session lives, but with a
        // mailed code it succeeds and ends the first session. A wrong code does not use up the
        // right one, and a used code is gone. A reset ends the running session and makes the old
        // password useless.
        const QList<Step> steps{
            {"a registration code", [&] { return sendRegistrationCode(address); }, 0, "success"},
            {"registration with it", [&] { return registerAccount(user, password, address, m_codes[address]); }, 0,
             "success"},
            {"sign-in", [&] { return keep(first, signIn(user, password)); }, 0, "success"},
            {"account information",
             [&] {
                 // The name is only kept here and compared after the loop, since a step itself
                 // checks no more than code and message.
                 Answer answer = information(first);
                 shownName = answer.json["data"].toObject()["userInfo"].toObject()["userName"].toString();
                 return answer;
             },
             0, "success"},
            {"a second sign-in", [&] { return signIn(user, password); }, 1, otherDevice},
            {"a sign-in code", [&] { return sendAccountCode(user); }, 0, "success"},
            {"a sign-in with a wrong code", [&] { return signIn(user, password, otherThan(m_codes[address])); }, 1,
             "Wrong code"},
            {"a sign-in with the code", [&] { return keep(second, signIn(user, password, m_codes[address])); }, 0,
             "success"},
            {"the code again", [&] { return signIn(user, password, m_codes[address]); }, 1, noCode},
            {"the first session", [&] { return information(first); }, 401, loginExpired},
            {"the second session", [&] { return information(second); }, 0, "success"},
            {"sign-out", [&] { return signOut(second); }, 0, "success"},
            {"the signed-out session", [&] { return information(second); }, 401, loginExpired},
            {"sign-out again", [&] { return signOut(second); }, 401, loginExpired},
            {"a sign-in after signing out", [&] { return keep(third, signIn(user, password)); }, 0, "success"},
            {"a reset code", [&] { return sendAccountCode(user); }, 0, "success"},
            {"the reset", [&] { return resetPassword(user, newPassword, m_codes[address]); }, 0, "success"},
            {"the session before the reset", [&] { return information(third); }, 401, loginExpired},
            {"the old password", [&] { return signIn(user, password); }, 1, badCredentials},
            {"the new password", [&] { return signIn(user, newPassword); }, 0, "success"},
        };
        for (const Step &step : steps) {
            const Answer answer = step.call();
            // The messages name the step, as a loop has no data row to show which one failed.
            QVERIFY2(answer.envelopeProblem().isEmpty(), qPrintable(step.what + (": " + answer.envelopeProblem())));
            QVERIFY2(answer.code() == step.code && answer.msg() == step.msg,
                     qPrintable(QStringLiteral("%1: %2 %3").arg(step.what).arg(answer.code()).arg(answer.msg())));
        }
        QCOMPARE(shownName, user);
        // A token is 64 lower-case hexadecimal digits, the text form of 32 bytes.
        static const QRegularExpression tokenForm("^[0-9a-f]{64}$");
        for (const QString &token : {first, second, third})
            QVERIFY2(tokenForm.match(token).hasMatch(), qPrintable(token));
        QVERIFY(first != second && second != third);
        // Three codes, all mailed to the account's address and written to the log; no
        // password or token ever is.
        QCOMPARE(m_mailedAddresses, QStringList(3, address));
        const QString log = m_log.join('\n');
        // By now m_codes holds the last of the three codes, the one for the reset, so this looks
        // for the third mail.
        QVERIFY(log.contains(
            QStringLiteral("mail to %1: sign-in and password reset code %2").arg(address, m_codes[address])));
        for (const QString &secret : {password, newPassword, first, second, third})
            QVERIFY2(!log.contains(secret), qPrintable(secret));
    }

    void refusesBadRequests_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("msg");
        const QString nameRule = "A user name is 1 to 50 lower-case letters (a-z) and digits";
        const QString registration = "/sys/mail/register";
        // Ends in "username=", so a row only adds the name: "Bob%21" stands for Bob!. The code in
        // it was never sent, yet rows with a bad or taken name get the message about the name. So
        // the name is checked before the code.
        const QString newAccount = "password=bob-password&email=bob%40velmora.test&captcha=123456&username=";
        // Used once as a password and once as a token.
        const QByteArray huge(5000, 'x');
        QTest::newRow("wrong password") << QByteArray("POST") << "/token/login"
                                        << "" << QByteArray("username=alice&password=alice-passwort") << QByteArray()
                                        << 1 << badCredentials;
        // The answer is the same as for a wrong password, so a failed sign-in does not say whether
        // the name exists.
        QTest::newRow("unknown user") << QByteArray("POST") << "/token/login"
                                      << "" << QByteArray("username=nobody&password=alice-password") << QByteArray()
                                      << 1 << badCredentials;
        // User names are matched with their case. Addresses are not: the row "registered address"
        // sends ALICE and is told that the account exists.
        QTest::newRow("user name in capitals")
            << QByteArray("POST") << "/token/login"
            << "" << QByteArray("username=ALICE&password=alice-password") << QByteArray() << 1 << badCredentials;
        QTest::newRow("no password") << QByteArray("POST") << "/token/login"
                                     << "" << QByteArray("username=alice") << QByteArray() << 1
                                     << "Missing parameter: password";
        // The wrong method is answered with 405 in the JSON, while the HTTP status is still 200.
        QTest::newRow("sign-in by GET") << QByteArray("GET") << "/token/login"
                                        << "" << QByteArray() << QByteArray() << 405
                                        << "/token/login takes POST requests";
        // The whole form is 5024 bytes, which the service accepts as a request, so the refusal
        // comes from the limit on a single value.
        QTest::newRow("a huge password") << QByteArray("POST") << "/token/login"
                                         << ""
                                         << "username=alice&password=" + huge << QByteArray() << 1
                                         << "The value of password is too long";
        // Here the body itself is over the limit and is refused as a whole, before a missing user
        // name is mentioned.
        QTest::newRow("a huge body") << QByteArray("POST") << "/token/login"
                                     << "" << QByteArray(100'000, '&') << QByteArray() << 1
                                     << "The request is too large";
        // Broken escapes and nameless fields are passed over and not reported as such; what
        // remains has no user name, and that is the answer.
        QTest::newRow("a garbled body") << QByteArray("POST") << "/token/login"
                                        << "" << QByteArray("%zz&&==&%") << QByteArray() << 1
                                        << "Missing parameter: username";
        QTest::newRow("information without token") << QByteArray("GET") << "/sys/user/sysInfo"
                                                   << "" << QByteArray() << QByteArray() << 401 << loginExpired;
        QTest::newRow("information, unknown token") << QByteArray("GET") << "/sys/user/sysInfo"
                                                    << "" << QByteArray() << QByteArray(64, 'a') << 401 << loginExpired;
        // A token of impossible length gets the same answer as an unknown one.
        QTest::newRow("information, huge token") << QByteArray("GET") << "/sys/user/sysInfo"
                                                 << "" << QByteArray() << huge << 401 << loginExpired;
        QTest::newRow("sign-out, unknown token")
            << QByteArray("GET") << "/sys/device/logout"
            << "device=Windows&application=VelmoraVPN" << QByteArray() << QByteArray(64, 'a') << 401 << loginExpired;
        QTest::newRow("registration, nothing") << QByteArray("POST") << registration << "" << QByteArray()
                                               << QByteArray() << 1 << "Missing parameter: username";
        QTest::newRow("registration by GET") << QByteArray("GET") << registration << "" << QByteArray() << QByteArray()
                                             << 405 << "/sys/mail/register takes POST requests";
        QTest::newRow("invalid user name") << QByteArray("POST") << registration << newAccount + "Bob%21"
                                           << QByteArray() << QByteArray() << 1 << nameRule;
        // One letter more than the 50 allowed.
        QTest::newRow("user name of 51") << QByteArray("POST") << registration << newAccount + QString(51, 'b')
                                         << QByteArray() << QByteArray() << 1 << nameRule;
        QTest::newRow("taken user name") << QByteArray("POST") << registration << newAccount + "alice" << QByteArray()
                                         << QByteArray() << 1 << "The user name alice is taken";
        // Five characters, one fewer than the shortest password allowed.
        QTest::newRow("short password") << QByteArray("POST") << registration
                                        << "username=bob&password=12345&email=bob%40velmora.test&captcha=123456"
                                        << QByteArray() << QByteArray() << 1
                                        << "A password is 6 to 128 characters long";
        QTest::newRow("registered address")
            << QByteArray("POST") << registration
            << "username=bob&password=bob-password&email=ALICE%40velmora.test&captcha=123456" << QByteArray()
            << QByteArray() << 1 << "An account with this e-mail address exists";
        // Name, password and address are in order here, so this row gets as far as the code.
        QTest::newRow("registration, no code sent")
            << QByteArray("POST") << registration << newAccount + "bob" << QByteArray() << QByteArray() << 1 << noCode;
        QTest::newRow("code for no address")
            << QByteArray("POST") << "/verification/mail/sendCode"
            << "email=bob" << QByteArray() << QByteArray() << 1 << "Not a valid e-mail address";
        // The refusal comes before the mail: refusesBadRequests() checks that nothing was sent.
        QTest::newRow("code for a registered address") << QByteArray("POST") << "/verification/mail/sendCode"
                                                       << "email=alice%40velmora.test" << QByteArray() << QByteArray()
                                                       << 1 << "An account with this e-mail address exists";
        QTest::newRow("code for an unknown user")
            << QByteArray("POST") << "/verification/mail/sendCodeByUserName"
            << "username=nobody" << QByteArray() << QByteArray() << 1 << "No account has this user name";
        QTest::newRow("reset, unknown user") << QByteArray("POST") << "/sys/user/resetPassword"
                                             << "username=nobody&newPassword=new-password&captcha=123456"
                                             << QByteArray() << QByteArray() << 1 << "No account has this user name";
        QTest::newRow("reset, no code sent")
            << QByteArray("POST") << "/sys/user/resetPassword"
            << "username=alice&newPassword=new-password&captcha=123456" << QByteArray() << QByteArray() << 1 << noCode;
    }

    void refusesBadRequests()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QByteArray, form);
        QFETCH(QByteArray, token);
        QFETCH(int, code);
        QFETCH(QString, msg);
        const Answer answer = send(method, path, query, form, token);
        QVERIFY2(answer.envelopeProblem().isEmpty(), qPrintable(answer.envelopeProblem()));
        // The message is compared before the code, so a failure shows the service's own words
        // first.
        QCOMPARE(answer.msg(), msg);
        QCOMPARE(answer.code(), code);
        // Nothing was mailed, and the service still serves.
        QVERIFY(m_mailedAddresses.isEmpty());
        // A plain sign-in succeeds only if alice has no live session and her password is
        // unchanged, so this also shows that the refused request left neither behind.
        QCOMPARE(signIn("alice", alicePassword).code(), 0);
    }

    void aTokenExpiresOnTheClock_data()
    {
        QTest::addColumn<int>("secondsLater");
        QTest::addColumn<int>("informationCode");
        QTest::addColumn<QString>("signInAgainMsg");
        // With a lifetime of one hour the token still works after 3599 seconds, and the live
        // session refuses a second sign-in.
        QTest::newRow("just before") << 3599 << 0 << otherDevice;
        // At exactly 3600 seconds the token has expired: it gets 401, and the account can sign in
        // again without a mailed code.
        QTest::newRow("at the expiry") << 3600 << 401 << "success";
    }

    void aTokenExpiresOnTheClock()
    {
        QFETCH(int, secondsLater);
        QFETCH(int, informationCode);
        QFETCH(QString, signInAgainMsg);
        const QString token = signIn("alice", alicePassword).token();
        QVERIFY(!token.isEmpty());
        // Only the test's clock moves, so an hour passes without waiting.
        m_now = m_now.addSecs(secondsLater);
        QCOMPARE(information(token).code(), informationCode);
        QCOMPARE(signIn("alice", alicePassword).msg(), signInAgainMsg);
    }

    // The right code after some wrong tries and some time; on success, once more.
    void codesExpireAreUsedOnceAndTakeFewTries_data()
    {
        QTest::addColumn<bool>("registration");
        QTest::addColumn<int>("wrongTries");
        QTest::addColumn<int>("secondsLater");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QString>("againMsg");
        for (const bool registration : {true, false}) {
            // After a success the same call fails for different reasons: a registration finds the
            // name taken, which is checked before the code, while a reset gets as far as the code
            // and finds it used.
            const QString again = registration ? "The user name carol is taken" : noCode;
            const char *kind = registration ? "registration" : "reset";
            QTest::addRow("%s, at once", kind) << registration << 0 << 0 << "success" << again;
            QTest::addRow("%s, just before expiry", kind) << registration << 0 << 599 << "success" << again;
            // A code lasts 600 seconds: it works at 599 and has expired at 600. The expired try
            // also removes it, so the next one is told that no code is waiting.
            QTest::addRow("%s, at expiry", kind)
                << registration << 0 << 600 << "The code has expired: ask for a new one" << noCode;
            QTest::addRow("%s, after four wrong tries", kind) << registration << 4 << 0 << "success" << again;
            // The fifth wrong try makes the code void, so the right one comes too late; after four
            // it still works.
            QTest::addRow("%s, after five wrong tries", kind) << registration << 5 << 0 << noCode << noCode;
        }
    }

    void codesExpireAreUsedOnceAndTakeFewTries()
    {
        QFETCH(bool, registration);
        QFETCH(int, wrongTries);
        QFETCH(int, secondsLater);
        QFETCH(QString, msg);
        QFETCH(QString, againMsg);
        const QString address = registration ? QStringLiteral("carol@velmora.test") : aliceAddress;
        // One call for both kinds, so that the steps below are the same for a registration and a
        // reset.
        const auto use = [&](const QString &code) {
            return registration ? registerAccount("carol", "carol-password", address, code)
                                : resetPassword("alice", "new-password", code);
        };
        QCOMPARE((registration ? sendRegistrationCode(address) : sendAccountCode("alice")).code(), 0);
        const QString code = m_codes.value(address);
        // A code is text, not a number: leading zeros belong to it and there must be six digits.
        QVERIFY2(QRegularExpression("^[0-9]{6}$").match(code).hasMatch(), qPrintable(code));
        // The same wrong code is sent each time and each one counts. The first four get the plain
        // message and the fifth says that the code is void.
        for (int tried = 1; tried <= wrongTries; ++tried)
            QCOMPARE(use(otherThan(code)).msg(),
                     tried < 5 ? QStringLiteral("Wrong code")
                               : QStringLiteral("Wrong code, tried too often: ask for a new one"));
        // The clock moves after the wrong tries, so they fall within the code's life.
        m_now = m_now.addSecs(secondsLater);
        QCOMPARE(use(code).msg(), msg);
        QCOMPARE(use(code).msg(), againMsg);
    }

    void codesBelongToTheirAddressOrAccount()
    {
        QCOMPARE(m_service->addAccount("bob", "bob-password", "bob@velmora.test"), QString());
        QCOMPARE(sendRegistrationCode("dave@velmora.test").code(), 0);
        // The code was mailed to another address. For erin's none is waiting, so the answer is not
        // "Wrong code".
        QCOMPARE(registerAccount("erin", "erin-password", "erin@velmora.test", m_codes["dave@velmora.test"]).msg(),
                 noCode);
        QCOMPARE(sendAccountCode("alice").code(), 0);
        // Codes are kept by account as well: alice's does not open bob's, although both were
        // registered with the same service.
        QCOMPARE(resetPassword("bob", "new-password", m_codes[aliceAddress]).msg(), noCode);
        // A newer code replaces the older one.
        const QString older = m_codes[aliceAddress];
        QCOMPARE(sendAccountCode("alice").code(), 0);
        if (m_codes[aliceAddress] != older)  // one time in a million they are equal
            QCOMPARE(resetPassword("alice", "new-password", older).msg(), QStringLiteral("Wrong code"));
        // The try with the older code counted as a wrong one, but one wrong try does not void the
        // newer code.
        QCOMPARE(resetPassword("alice", "new-password", m_codes[aliceAddress]).code(), 0);
    }

    void keepsPasswordsOnlyAsSaltedHashesAndNoRequest()
    {
        // Bob gets alice's password, so that a difference between the two stored hashes can only
        // come from the salt.
        QCOMPARE(m_service->addAccount("bob", alicePassword, "bob@velmora.test"), QString());
        QCOMPARE(signIn("alice", alicePassword).code(), 0);
        const auto alice = m_service->storedAccount("alice");
        const auto bob = m_service->storedAccount("bob");
        // Both accounts must have been found before they are dereferenced below.
        QVERIFY(alice && bob);
        for (const AccountService::StoredAccount &account : {*alice, *bob}) {
            QCOMPARE(account.salt.size(), 16);
            QVERIFY(account.iterations >= 100'000);
            // Worked out again from the stored salt and number of rounds. A match shows that these
            // fields are enough to check a password, so the password itself need not be kept.
            QCOMPARE(account.passwordHash, pbkdf2(alicePassword, account.salt, account.iterations));
            for (const QByteArray &field :
                 {account.userName.toUtf8(), account.email.toUtf8(), account.salt, account.passwordHash})
                QVERIFY(!field.contains(alicePassword.toUtf8()));
        }
        QVERIFY(alice->salt != bob->salt);
        QVERIFY(alice->passwordHash != bob->passwordHash);
        // The sign-in's request, with its password, was not kept.
        QVERIFY(m_service->server().requests().isEmpty());
    }
};

// No window is needed: this makes a QCoreApplication, whose event loop is enough for the network
// calls.
QTEST_GUILESS_MAIN(TestAccountService)
#include "tst_account_service.moc"

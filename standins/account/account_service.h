#pragma once
#include "https_test_server.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The stand-in of the product's account service: registration, sign-in, account
// information, sign-out and password reset over HTTPS on loopback (HttpsTestServer, the
// stack's test CA). Every answer is status 200, JSON {"code","msg","data"}: code 0 is
// success, 401 an unknown or expired session, anything else a refusal saying why in "msg".
//
// Passwords are kept only as PBKDF2-HMAC-SHA-256 hashes with a random salt each; tokens
// (32 random bytes, hex) only as their SHA-256 digests. One live session per account:
// signing in again needs a code e-mailed for the account (header "vcode"), which ends the
// old session. Codes are six random digits, single use, valid for codeLifetime and void
// after codeTries wrong tries; registration codes belong to an e-mail address, sign-in and
// reset codes to an account. A password reset ends the account's session.
//
// "E-mailing" a code writes a line naming the address and the code to the log and hands
// the mail to the delivery hook (setMailDelivery), where a mailbox stand-in can take it.
// Passwords and tokens never reach the log.
//
// A test builds one with the clock it controls and reads the codes from the hook:
//     QDateTime now = QDateTime::currentDateTimeUtc();
//     AccountService service({.clock = [&] { return now; }});
//     service.setMailDelivery([&](const QString &address, const QString &, const QString &body) {
//         codes[address] = AccountService::codeIn(body);
//     });
//     ... requests to service.origin() + "/token/login" ...; now = now.addSecs(…);
class AccountService
{
public:
    using Clock = std::function<QDateTime()>;
    // Receives every mail the service sends; by default there is none and mails are only logged.
    using MailDelivery = std::function<void(const QString &address, const QString &subject, const QString &body)>;
    using Log = std::function<void(const QString &line)>;

    struct Options {
        Clock clock;  // default: the system's time
        std::chrono::seconds tokenLifetime = std::chrono::hours(24);
        std::chrono::seconds codeLifetime = std::chrono::minutes(10);
        int codeTries = 5;                 // wrong tries after which a code is void
        int passwordIterations = 210'000;  // PBKDF2 iterations of new password hashes
        Log log;                           // default: a line on standard error
    };

    // What the service keeps of an account.
    struct StoredAccount {
        QString userName;
        QString email;
        QByteArray salt;
        QByteArray passwordHash;  // PBKDF2-HMAC-SHA-256 of the UTF-8 password
        int iterations = 0;
    };

    AccountService();
    explicit AccountService(Options options);
    ~AccountService();
    AccountService(const AccountService &) = delete;
    AccountService &operator=(const AccountService &) = delete;

    QString authority() const { return m_server->authority(); }  // "127.0.0.1:<port>", VELMORA_ACCOUNT_HOST
    QString origin() const { return m_server->origin(); }
    HttpsTestServer &server() { return *m_server; }

    // Adds an account as registration does, without a code (the stack's demo account, a
    // test's starting point). Returns why it was refused, or an empty text.
    QString addAccount(const QString &userName, const QString &password, const QString &email);
    std::optional<StoredAccount> storedAccount(const QString &userName) const;

    void setMailDelivery(MailDelivery delivery) { m_mailDelivery = std::move(delivery); }
    // The six-digit code in the body of a mail this service sent, or an empty text.
    static QString codeIn(const QString &mailBody);

private:
    struct Session {
        QString userName;
        QDateTime expires;
    };
    struct PendingCode {
        QString code;
        QDateTime expires;
        int triesLeft = 0;
    };
    using Operation = QJsonObject (AccountService::*)(const RecordedRequest &request);

    void addRoute(const QString &path, const QByteArray &method, Operation operation);

    QJsonObject signIn(const RecordedRequest &request);
    QJsonObject sendAccountCode(const RecordedRequest &request);
    QJsonObject accountInformation(const RecordedRequest &request);
    QJsonObject signOut(const RecordedRequest &request);
    QJsonObject sendRegistrationCode(const RecordedRequest &request);
    QJsonObject registerAccount(const RecordedRequest &request);
    QJsonObject resetPassword(const RecordedRequest &request);

    QDateTime now() const;
    // Why an account of these could not be added, or an empty text.
    QString newAccountProblem(const QString &userName, const QString &password, const QString &address) const;
    bool isRegistered(const QString &address) const;
    bool passwordMatches(const QString &userName, const QString &password) const;
    void setPassword(StoredAccount &account, const QString &password) const;
    // The live session of a "token" header, ending it when it has expired.
    const Session *sessionOf(const RecordedRequest &request);
    bool hasLiveSession(const QString &userName);
    void endSessions(const QString &userName);
    void sendCode(const QString &key, const QString &address, const QString &subject, const QString &purpose);
    // Empty when the code is right (it is used up then), else why not.
    QString useCode(const QString &key, const QString &code);

    Options m_options;
    std::unique_ptr<HttpsTestServer> m_server;
    QHash<QString, StoredAccount> m_accounts;  // by user name
    QHash<QByteArray, Session> m_sessions;     // by the SHA-256 digest of the token
    QHash<QString, PendingCode> m_codes;       // by "mail:<address>" or "user:<name>"
    MailDelivery m_mailDelivery;
};

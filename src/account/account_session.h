#pragma once
#include <QCoroTask>
#include <QObject>
#include <QString>

struct AccountAnswer;

// The signed-in account: the session token (the store keeps it, sealed), the user's name,
// the check at start-up that confirms or ends a stored session, and the sign-out.
class AccountSession : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    QString token() const { return m_token; }
    void setToken(const QString &token);
    // The signed-in user's name as the store holds it.
    QString userName() const;

    // Takes the stored token as the session (the store must be open).
    void restore();
    // The account check at start-up: confirms a stored token, or ends an expired session.
    QCoro::Task<> check();
    // A successful account check: stores the account's name and takes the stored token as
    // the session. False when the answer names no user, and nothing changes.
    bool confirm(const AccountAnswer &answer);
    // Ends the session at the account service, then here.
    QCoro::Task<> signOut();

signals:
    void tokenChanged();
    // Something the user is to be told (a failed check or sign-out); the application shows it.
    void notice(const QString &text);

private:
    QString m_token;
};

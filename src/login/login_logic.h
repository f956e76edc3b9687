#pragma once
#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

#include "controller.h"

class HomeLogic;
class HttpValue;

// The sign-in page's controller: user name and password, and the e-mailed code the
// service asks for when the account is signed in on another device.
class LoginLogic : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString usernameInput MEMBER m_usernameInput NOTIFY inputsChanged)
    Q_PROPERTY(QString passwordInput MEMBER m_passwordInput NOTIFY inputsChanged)
    Q_PROPERTY(QString codeInput MEMBER m_codeInput NOTIFY inputsChanged)
    // Once the service has e-mailed a code, the code field stays for the life of the page.
    Q_PROPERTY(bool needCode READ needCode NOTIFY needCodeChanged)
    Q_PROPERTY(bool obscurePassword READ obscurePassword NOTIFY obscurePasswordChanged)
    Q_PROPERTY(bool loggingIn READ loggingIn NOTIFY loggingInChanged)

public:
    explicit LoginLogic(QObject *parent = nullptr);

    bool needCode() const { return m_needCode; }
    bool obscurePassword() const { return m_obscurePassword; }
    bool loggingIn() const { return m_loggingIn; }

    // The sign-in button.
    Q_INVOKABLE void login();
    // The eye button.
    Q_INVOKABLE void toggleObscurePassword();
    // The account check right after a sign-in; closes the page when it succeeds.
    QCoro::Task<> getInfo();

signals:
    void inputsChanged();
    void needCodeChanged();
    void obscurePasswordChanged();
    void loggingInChanged();

private:
    void setLoggingIn(bool loggingIn);
    void takeSignInAnswer(const HttpValue &body, const QString &username);
    void askForCode(const QString &username);
    HomeLogic *home() const;

    QString m_usernameInput;
    QString m_passwordInput;
    QString m_codeInput;
    bool m_needCode = false;
    bool m_obscurePassword = true;
    bool m_loggingIn = false;
};

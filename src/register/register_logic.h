#pragma once
#include <QtQml/qqmlregistration.h>

#include "code_form_logic.h"

// The registration page's controller: a code e-mailed to the address, then the account
// made from user name, password, address and code.
class RegisterLogic : public CodeFormLogic
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString usernameInput MEMBER m_usernameInput NOTIFY inputsChanged)
    Q_PROPERTY(QString passwordInput MEMBER m_passwordInput NOTIFY inputsChanged)
    Q_PROPERTY(QString retypeInput MEMBER m_retypeInput NOTIFY inputsChanged)
    Q_PROPERTY(QString emailInput MEMBER m_emailInput NOTIFY inputsChanged)
    Q_PROPERTY(QString codeInput MEMBER m_codeInput NOTIFY inputsChanged)
    Q_PROPERTY(bool registering READ registering NOTIFY registeringChanged)

public:
    explicit RegisterLogic(QObject *parent = nullptr);

    bool registering() const { return m_registering; }

    // The send-code button.
    Q_INVOKABLE void getVerificationCode();
    // The sign-up button (and Enter on the last field); nothing while a sign-up runs.
    Q_INVOKABLE void registerAccount();
    // The link back to the sign-in page.
    Q_INVOKABLE void backToLogin();

signals:
    void inputsChanged();
    void registeringChanged();

private:
    void setRegistering(bool registering);

    QString m_usernameInput;
    QString m_passwordInput;
    QString m_retypeInput;
    QString m_emailInput;
    QString m_codeInput;
    bool m_registering = false;
};

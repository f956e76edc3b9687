#pragma once
#include <QtQml/qqmlregistration.h>

#include "code_form_logic.h"

// The password-reset page's controller: a code e-mailed to the account named by the user
// name, then the new password set with that code.
class ForgetPasswordLogic : public CodeFormLogic
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString usernameInput MEMBER m_usernameInput NOTIFY inputsChanged)
    Q_PROPERTY(QString passwordInput MEMBER m_passwordInput NOTIFY inputsChanged)
    Q_PROPERTY(QString retypeInput MEMBER m_retypeInput NOTIFY inputsChanged)
    Q_PROPERTY(QString codeInput MEMBER m_codeInput NOTIFY inputsChanged)
    Q_PROPERTY(bool resetting READ resetting NOTIFY resettingChanged)

public:
    explicit ForgetPasswordLogic(QObject *parent = nullptr);

    bool resetting() const { return m_resetting; }

    // The send-code button: the code goes to the address of the account with this name.
    Q_INVOKABLE void getVerificationCode();
    // The reset button (and Enter on the last field); nothing while a reset runs.
    Q_INVOKABLE void resetPassword();

signals:
    void inputsChanged();
    void resettingChanged();

private:
    void setResetting(bool resetting);

    QString m_usernameInput;
    QString m_passwordInput;
    QString m_retypeInput;
    QString m_codeInput;
    bool m_resetting = false;
};

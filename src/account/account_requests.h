#pragma once
#include <QCoroTask>
#include <QString>

#include "http/http_result.h"

// The account service's requests, each as the service expects it: the path, the order of
// the values, where they travel (form body or query) and the headers of its own. The
// pipeline adds the program's headers, the stored token among them.
namespace AccountRequests {

QCoro::Task<HttpResult> signIn(QString username, QString password, QString code);  // code: "" for none
// The code a sign-in on a second device needs, e-mailed to the account's address.
QCoro::Task<HttpResult> sendSignInCode(QString username);
QCoro::Task<HttpResult> accountInfo();
QCoro::Task<HttpResult> signOut();
QCoro::Task<HttpResult> sendRegistrationCode(QString email);
QCoro::Task<HttpResult> registerAccount(QString username, QString password, QString email, QString code);
// The reset's code, addressed by user name as the sign-in's is.
QCoro::Task<HttpResult> sendResetCode(QString username);
QCoro::Task<HttpResult> resetPassword(QString username, QString newPassword, QString code);

}  // namespace AccountRequests

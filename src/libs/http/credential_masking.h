#pragma once
#include "http/http_types.h"

#include <QJsonValue>
#include <QString>
#include <QUrl>

// What the traffic log shows in place of a credential. Credentials are the headers
// "token" and "vcode" and the parameters or JSON members "token", "vcode", "password",
// "newPassword" and "captcha", in any letter case.
namespace CredentialMasking {

inline constexpr char mask[] = "***";

bool isCredentialName(const QString &name);
HttpHeaders maskHeaders(const HttpHeaders &headers);
HttpParams maskParams(const HttpParams &params);
// Masked members at any depth of objects and arrays.
QJsonValue maskJson(const QJsonValue &value);
// The URL without user info, credential values in its query masked (encoding kept).
QString maskUrl(const QUrl &url);
// Replaces every spelling of `url` in `text` (Qt's fault texts quote the URL).
QString maskUrlIn(const QString &text, const QUrl &url);

}  // namespace CredentialMasking

#pragma once
#include "http/http_types.h"

#include <QString>
#include <QUrl>

namespace UrlForming {

// True for a target that starts with "http:" or "https:"; such targets ignore the base URL.
bool isAbsolute(const QString &target);

// The request URL: an absolute target unchanged, else base URL + target with every run of
// "/" in the path behind "://" reduced to one ("/a" and "a" give the same URL); then the
// query parameters, form-encoded, after "?" (or "&" when the target already has a query).
QUrl form(const QString &baseUrl, const QString &target, const HttpParams &query);

}  // namespace UrlForming

#pragma once
#include "http/http_types.h"

#include <QByteArray>
#include <QString>

// Form encoding as the account service reads it: UTF-8; ASCII letters, digits and "-._~"
// kept; a space as "+"; every other byte as %XX in upper case.
namespace FormEncoding {

QByteArray encode(const QString &text);
// name=value pairs joined by "&", both sides encoded; used for queries and form bodies.
QByteArray encodeParams(const HttpParams &params);
// The reverse, for the logger: splits on "&" and "=", decodes "+" and %XX.
HttpParams decodeParams(const QByteArray &encoded);

}  // namespace FormEncoding

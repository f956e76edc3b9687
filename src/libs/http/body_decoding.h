#pragma once
#include "http/http_value.h"

#include <QByteArray>
#include <optional>

namespace BodyDecoding {

// JSON texts from this many characters on are parsed on a background worker.
inline constexpr qsizetype backgroundJsonChars = 51200;

// "application/json", "text/json" or any type ending in "+json", parameters ignored.
bool isJsonContentType(const QByteArray &contentType);
// Form and JSON bodies are recognised the same way on the way out.
bool isFormContentType(const QByteArray &contentType);

// Whether parsing this JSON body belongs on a background worker.
bool isLargeJson(const QByteArray &body);

struct Decoded {
    HttpValue value;
    QString error;  // non-empty when a JSON body does not parse
};

// JSON bodies of 2 bytes or more become a JSON value (any JSON value, not only objects),
// shorter ones nothing; other bodies a UTF-8 text with U+FFFD for malformed sequences.
Decoded decode(const QByteArray &body, const QByteArray &contentType);

}  // namespace BodyDecoding

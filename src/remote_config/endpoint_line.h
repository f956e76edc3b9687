#pragma once
#include <QString>

// The WireGuard configuration text is opaque to the program except for its last line, the
// peer's endpoint. Returns the text with that line replaced by "Endpoint = " and the
// endpoint of the server entry (the part before its first "#"). Lines are split at every
// "\n": an empty text is one empty line, and a final line feed leaves an empty last line,
// which is the one replaced.
QString withEndpointOf(const QString &configuration, const QString &serverEntry);

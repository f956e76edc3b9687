#pragma once
#include <QString>

#include "redactor.h"

// The redaction for the user the program runs for: what the store knows to be secret or
// personal (the session token, the user name, the mailbox, the chat keys, the cipher key, the
// own servers' hosts), the home folder and the login name, on top of the Redactor's patterns.
Redactor redactorForThisUser(Redactor::Addresses addresses = Redactor::Addresses::numbered);

// One entry of the traffic log (a request line, a header, a body), redacted whole before the
// logger wraps it into lines: split over two lines, a value would escape the report's
// redaction. Public addresses are "[address]": the log is written long before any report.
QString redactTrafficEntry(const QString &entry);

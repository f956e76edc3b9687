#pragma once
#include <QString>

// Calls into a native library that ships with the program (the endpoint probe, the tray's
// widgets).
namespace NativeLibrary {

// What a call gave: its text, or why there is none.
struct TextCall {
    bool ok = false;
    QString text;   // decoded from UTF-8 when ok
    QString error;  // when not ok
};

// Loads libraryName, by the platform's rules for a library the program ships (its own
// folders first: a library with a name as plain as "test" may well exist elsewhere on the
// system's search path; an absolute path is taken as it is), calls the exported function
// functionName, which takes no arguments and returns a zero-terminated UTF-8 text owned by
// the library, and decodes the text. A missing library or function, or a null result, is an
// error. The library is never unloaded. Blocks for as long as the function runs.
TextCall callTextFunction(const QString &libraryName, const QString &functionName);

// Loads libraryName by the same rules and returns its exported function functionName, or
// null with the reason in error. Works before the application object exists (the program's
// folder is then read from the system). The library is never unloaded.
void *resolveFunction(const QString &libraryName, const char *functionName, QString *error);

}  // namespace NativeLibrary

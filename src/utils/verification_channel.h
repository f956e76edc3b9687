#pragma once
#include <QCoroTask>
#include <QString>

// The program's own host channel, and the call into the native endpoint probe.
namespace VerifyChannel {
inline const QString channelName = QStringLiteral("com.quellix/checkSha1");

// Asks the host to send the window to the background. An error reply is ignored.
QCoro::Task<> moveTaskToBack();

// The probe library's name, as the platform's library search expands it
// ("libtest.so" here, "libtest.dll" on Windows).
inline const QString probeLibraryName = QStringLiteral("test");

// What a call into a native library gave: its text, or why there is none.
struct NativeCall {
    bool ok = false;
    QString text;   // decoded from UTF-8 when ok
    QString error;  // when not ok
};

// Loads the library (the program's own folder first, then the platform's usual search;
// an absolute path is taken as it is), calls the exported function `functionName`, which
// takes no arguments and returns a zero-terminated UTF-8 text owned by the library, and
// decodes the text. A missing library or function, or a null result, is an error.
// Blocks for as long as the function runs: call it off the UI thread.
NativeCall runDll(const QString &functionName, const QString &libraryName = probeLibraryName);

// runDll("Test") on a background worker: the endpoint probe.
QCoro::Task<NativeCall> testip(QString libraryName = probeLibraryName);
}  // namespace VerifyChannel

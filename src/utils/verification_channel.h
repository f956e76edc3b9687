#pragma once
#include <QCoroTask>
#include <QString>

#include "platform/native_library.h"

// The program's own host channel, and the call into the native endpoint probe.
namespace VerifyChannel {
inline const QString channelName = QStringLiteral("com.quellix/checkSha1");

// Asks the host to send the window to the background. An error reply is ignored.
QCoro::Task<> moveTaskToBack();

// The probe library's name, as the platform's library search expands it
// ("libtest.so" here, "libtest.dll" on Windows).
inline const QString probeLibraryName = QStringLiteral("test");

// What a call into a native library gave: its text, or why there is none.
using NativeCall = NativeLibrary::TextCall;

// Calls the exported function `functionName` of the library as
// NativeLibrary::callTextFunction does. Blocks for as long as the function runs: call it
// off the UI thread.
NativeCall runDll(const QString &functionName, const QString &libraryName = probeLibraryName);

// runDll("Test") on a background worker: the endpoint probe.
QCoro::Task<NativeCall> testip(QString libraryName = probeLibraryName);
}  // namespace VerifyChannel

#pragma once
#include <QString>
#include <QCoroTask>

// The program's own host channel.
namespace VerifyChannel {
inline const QString channelName = QStringLiteral("com.quellix/checkSha1");

// Asks the host to send the window to the background. An error reply is ignored.
QCoro::Task<> moveTaskToBack();
}

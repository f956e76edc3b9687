#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <QtQmlIntegration/qqmlintegration.h>

// Where the tunnel is. The service reports a stage by its wire code; the service and the
// program build these same two files, so both read and write the same codes. Pages
// compare values as C++ names them: `logic.stage === TunnelStages.TunnelStage.connected`.
namespace TunnelStages {
Q_NAMESPACE
QML_ELEMENT

enum class TunnelStage {
    connected,
    connecting,
    disconnecting,
    disconnected,
    waitingConnection,
    authenticating,
    reconnect,
    noConnection,
    preparing,
    denied,
    exiting,
};
Q_ENUM_NS(TunnelStage)

}  // namespace TunnelStages

using TunnelStages::TunnelStage;

// The wire code of a stage.
QString tunnelStageCode(TunnelStage stage);

// The stage a reported code stands for. "denied" is shown as disconnected (the program has
// no separate view of it), and a code we do not know means we cannot tell: noConnection.
TunnelStage tunnelStageFromCode(QStringView code);

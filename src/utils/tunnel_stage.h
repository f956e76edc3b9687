#pragma once

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <array>
#include <utility>

// Where the tunnel is, as the tunnel service reports it.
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
Q_DECLARE_METATYPE(TunnelStage)

inline constexpr std::array<std::pair<TunnelStage, const char *>, 11> kTunnelStageCodes = {{
    {TunnelStage::connected, "connected"},
    {TunnelStage::connecting, "connecting"},
    {TunnelStage::disconnecting, "disconnecting"},
    {TunnelStage::disconnected, "disconnected"},
    {TunnelStage::waitingConnection, "wait_connection"},
    {TunnelStage::authenticating, "authenticating"},
    {TunnelStage::reconnect, "reconnect"},
    {TunnelStage::noConnection, "no_connection"},
    {TunnelStage::preparing, "prepare"},
    {TunnelStage::denied, "denied"},
    {TunnelStage::exiting, "exiting"},
}};

// The text code the service uses for a stage.
inline QString tunnelStageCode(TunnelStage stage)
{
    for (const auto &[value, code] : kTunnelStageCodes)
        if (value == stage)
            return QString::fromLatin1(code);
    return {};
}

// The stage a reported code stands for. "denied" is shown as disconnected (the program has
// no separate view of it), and a code we do not know means we cannot tell: noConnection.
inline TunnelStage tunnelStageFromCode(QStringView code)
{
    if (code == u"denied")
        return TunnelStage::disconnected;
    for (const auto &[value, text] : kTunnelStageCodes)
        if (code == QLatin1String(text))
            return value;
    return TunnelStage::noConnection;
}

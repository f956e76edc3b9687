#pragma once

#include <QLatin1String>

// The names the program and the tunnel service speak on the control channel, one JSON
// object per line:
//   request  {"id":N,"method":<Method>,"arguments":{<Argument>...}}
//   reply    {"id":N,"ok":true}  or  {"id":N,"error":"..."}   ("status" adds "status":{<Status>...})
//   events   {"event":"stage","code":<stage code>},  {"event":"error","message":"..."}  and
//            {"event":"firewall","allowLocalNetwork":B,"blockWithoutTunnel":B} (settings changed;
//            with "restored":true when the table had been removed by another program and is back)
// Both sides build this header, so a name changed here changes on both; the stage codes are
// in tunnel_stage.h.
namespace TunnelProtocol {

// The members of every line.
namespace Field {
inline constexpr QLatin1String id("id");
inline constexpr QLatin1String method("method");
inline constexpr QLatin1String arguments("arguments");
inline constexpr QLatin1String ok("ok");
inline constexpr QLatin1String error("error");
inline constexpr QLatin1String status("status");
inline constexpr QLatin1String event("event");
inline constexpr QLatin1String code("code");
inline constexpr QLatin1String message("message");
// In a firewall event: the service's table had been removed by another program (an
// nftables reload, say) and the service put it back.
inline constexpr QLatin1String restored("restored");
}  // namespace Field

// The kinds of event the service sends without being asked.
namespace Event {
inline constexpr QLatin1String stage("stage");
inline constexpr QLatin1String error("error");
// The leak-protection switches changed (by any client): their new values, named as the
// firewall method's arguments.
inline constexpr QLatin1String firewall("firewall");
}  // namespace Event

// Every method the service answers.
namespace Method {
// {localizedDescription, win32ServiceName}: names the tunnel.
inline constexpr QLatin1String initialize("initialize");
// {serverAddress, wgQuickConfig, providerBundleIdentifier}: brings the tunnel up.
inline constexpr QLatin1String start("start");
// {}: takes the tunnel down.
inline constexpr QLatin1String stop("stop");
// {}: the tunnel's figures, in the reply's "status".
inline constexpr QLatin1String status("status");
// {allowLocalNetwork, blockWithoutTunnel}: the leak-protection switches.
inline constexpr QLatin1String firewall("firewall");
// {}: what support needs to know, in the reply's "status" (the Diagnostics members).
inline constexpr QLatin1String diagnostics("diagnostics");
}  // namespace Method

// The arguments of the methods above.
namespace Argument {
inline constexpr QLatin1String localizedDescription("localizedDescription");
inline constexpr QLatin1String win32ServiceName("win32ServiceName");
inline constexpr QLatin1String serverAddress("serverAddress");
inline constexpr QLatin1String wgQuickConfig("wgQuickConfig");
inline constexpr QLatin1String providerBundleIdentifier("providerBundleIdentifier");
inline constexpr QLatin1String allowLocalNetwork("allowLocalNetwork");
inline constexpr QLatin1String blockWithoutTunnel("blockWithoutTunnel");
}  // namespace Argument

// The members of the "status" reply: the stage always, the figures while connected.
namespace Status {
inline constexpr QLatin1String stage("stage");
inline constexpr QLatin1String upMs("upMs");
inline constexpr QLatin1String rxBytes("rxBytes");
inline constexpr QLatin1String txBytes("txBytes");
inline constexpr QLatin1String handshakeAgeSec("handshakeAgeSec");
// Always: what carries the tunnels, "kernel WireGuard" or "wireguard-go".
inline constexpr QLatin1String dataPlane("dataPlane");
}  // namespace Status

// The members of the "diagnostics" reply. Texts are the tools' own output, each capped.
namespace Diagnostics {
inline constexpr QLatin1String stage("stage");
inline constexpr QLatin1String dataPlane("dataPlane");   // as in the status reply
inline constexpr QLatin1String figures("figures");       // the status reply's figures while connected
inline constexpr QLatin1String firewall("firewall");     // `nft list table`, with the counters
inline constexpr QLatin1String routes("routes");         // the routes on the service's devices
inline constexpr QLatin1String rules("rules");           // the policy rules (IPv4 and IPv6)
inline constexpr QLatin1String dns("dns");               // {manager, replaced, resolvConf, resolved}
inline constexpr QLatin1String log("log");               // the service's recent log lines
inline constexpr QLatin1String dnsManager("manager");    // "systemd-resolved" or "resolv.conf"
inline constexpr QLatin1String dnsReplaced("replaced");  // whether resolv.conf is the service's now
inline constexpr QLatin1String resolvConf("resolvConf");
inline constexpr QLatin1String resolved("resolved");  // `resolvectl dns`, with systemd-resolved
}  // namespace Diagnostics

}  // namespace TunnelProtocol

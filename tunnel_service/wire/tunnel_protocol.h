#pragma once

#include <QLatin1String>
#include <QStringView>

// The names the program and the tunnel service speak on the control channel, one JSON
// object per line:
//   request  {"id":N,"method":<Method>,"arguments":{<Argument>...}}
//   reply    {"id":N,"ok":true}  or  {"id":N,"error":"...","errorCode":<ErrorCode>}
//            ("status" adds "status":{<Status>...}; "initialize" adds "status":{"protocolVersion":N})
//   events   {"event":"stage","code":<stage code>},  {"event":"error","message":"...","errorCode":<ErrorCode>}
//            (a refused connection's one line: {"event":"stage","code":"denied","errorCode":"not_allowed"})  and
//            {"event":"firewall","allowLocalNetwork":B,"blockWithoutTunnel":B} (settings changed;
//            with "restored":true when the table had been removed by another program and is back)
// Both sides build this header, so a name changed here changes on both; the stage codes are
// in tunnel_stage.h. A program started before an upgrade may meet a newer service (or the
// other way round): the version below tells them apart, and a service that sends none is
// older than any that does. Texts in "error"/"message" are the service's own English words,
// for the log; "errorCode" is what the program tells the user by.
namespace TunnelProtocol {

// Raised by one whenever a change to this header means a program and a service that differ
// in it would misunderstand each other.
inline constexpr int version = 3;

// What kind of failure an error reply or event reports.
enum class ErrorCode {
    failed,                // anything not named below
    invalidConfiguration,  // the WireGuard configuration was refused
    firewallFailed,        // the leak-protection table could not be loaded
    wireguardMissing,      // the tunnel's device cannot be made (wireguard-go missing, say)
    dnsFailed,             // the tunnel's resolvers could not be set
    notAllowed,            // this user may not command the service
    notConnected,          // asked of a tunnel that is not up (a leak check, say)
    invalidArguments,      // a method's arguments were refused (an unknown split mode, say)
};

constexpr QLatin1String errorCodeName(ErrorCode code)
{
    switch (code) {
    case ErrorCode::failed:
        return QLatin1String("failed");
    case ErrorCode::invalidConfiguration:
        return QLatin1String("invalid_configuration");
    case ErrorCode::firewallFailed:
        return QLatin1String("firewall_failed");
    case ErrorCode::wireguardMissing:
        return QLatin1String("wireguard_missing");
    case ErrorCode::dnsFailed:
        return QLatin1String("dns_failed");
    case ErrorCode::notAllowed:
        return QLatin1String("not_allowed");
    case ErrorCode::notConnected:
        return QLatin1String("not_connected");
    case ErrorCode::invalidArguments:
        return QLatin1String("invalid_arguments");
    }
    return QLatin1String("failed");
}

// A name this side does not know (a newer service's, or none) is the generic failure.
inline ErrorCode errorCodeFromName(QStringView name)
{
    for (const ErrorCode code :
         {ErrorCode::invalidConfiguration, ErrorCode::firewallFailed, ErrorCode::wireguardMissing, ErrorCode::dnsFailed,
          ErrorCode::notAllowed, ErrorCode::notConnected, ErrorCode::invalidArguments})
        if (name == errorCodeName(code))
            return code;
    return ErrorCode::failed;
}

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
// Beside "error" in a reply and "message" in an error event: an ErrorCode's name.
inline constexpr QLatin1String errorCode("errorCode");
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
// {localizedDescription, win32ServiceName}: names the tunnel; the reply's "status" holds
// {protocolVersion}.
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
// {mode, apps}: the calling user's split tunnel (SplitMode below; apps are desktop
// application ids, the .desktop file's name without ".desktop"). Kept across restarts; it
// touches only that user's own apps.
inline constexpr QLatin1String splitTunnel("splitTunnel");
// {}: only while connected (else ErrorCode::notConnected); probes sent from the uplink as
// an ordinary program sends them, counted outside the tunnel: the reply's "status" holds
// {leakCheck: {probes: [{name, outside, routedOutside}], outside, routedOutside}} (the
// LeakCheck members).
inline constexpr QLatin1String leakCheck("leakCheck");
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
inline constexpr QLatin1String mode("mode");
inline constexpr QLatin1String apps("apps");
}  // namespace Argument

// The split tunnel's modes ("mode" of splitTunnel and of the status reply's splitTunnel).
namespace SplitMode {
inline constexpr QLatin1String off("off");          // every app through the tunnel
inline constexpr QLatin1String exclude("exclude");  // the chosen apps outside it, the rest through it
inline constexpr QLatin1String only("only");        // only the chosen apps through it
}  // namespace SplitMode

// The launchers of `velmora-vpn exclude|include -- COMMAND`: a user scope named
// app-velmora\x2dexclude-<random>.scope (or ...include...) is outside (or inside) the tunnel
// whatever the chosen apps are.
namespace SplitLauncher {
inline constexpr QLatin1String exclude("velmora-exclude");
inline constexpr QLatin1String include("velmora-include");
}  // namespace SplitLauncher

// The member of the "initialize" reply's "status": the service's version of this header.
namespace Initialize {
inline constexpr QLatin1String protocolVersion("protocolVersion");
}  // namespace Initialize

// The members of the "status" reply: the stage always, the figures while connected.
namespace Status {
inline constexpr QLatin1String stage("stage");
inline constexpr QLatin1String upMs("upMs");
inline constexpr QLatin1String rxBytes("rxBytes");
inline constexpr QLatin1String txBytes("txBytes");
inline constexpr QLatin1String handshakeAgeSec("handshakeAgeSec");
// Always: what carries the tunnels, "kernel WireGuard" or "wireguard-go".
inline constexpr QLatin1String dataPlane("dataPlane");
// Always: the calling user's split tunnel, {mode, caught} (caught: that user's app scopes
// the service holds outside, or inside, the tunnel right now).
inline constexpr QLatin1String splitTunnel("splitTunnel");
inline constexpr QLatin1String splitMode("mode");
inline constexpr QLatin1String caught("caught");
// The leak check's reply (Method::leakCheck).
inline constexpr QLatin1String leakCheck("leakCheck");
}  // namespace Status

// The members of the leak check's result.
namespace LeakCheck {
inline constexpr QLatin1String probes("probes");    // [{name, outside}], one per probe
inline constexpr QLatin1String name("name");        // tcp, udp, icmp, dns-network, dns-public, bound
inline constexpr QLatin1String outside("outside");  // packets counted outside the tunnel (per probe; the sum)
inline constexpr QLatin1String sent("sent");        // false on a probe the kernel would not take (absent: sent)
// Packets the routing sent by another device than the tunnel's, whether or not the table
// then let them out (the probes to the public host; the sum; "bound" is routed there by its
// making, the network's resolver mostly by the link's own route):
// a route around the tunnel, held by the table when "outside" stays 0.
inline constexpr QLatin1String routedOutside("routedOutside");
}  // namespace LeakCheck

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

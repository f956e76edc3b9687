#pragma once

#include "tunnel_protocol.h"
#include "tunnel_stage.h"

#include <QList>
#include <QString>

// How the service's one tunnel moves from stage to stage, as a pure function: the present
// state and what happened go in, the next state and what to do come out. No I/O and no
// timers: the driver (TunnelDriver) carries out the actions and feeds their outcomes back
// as events, so every sequence can be tested as a table.

// Where the tunnel is in its life. A bring-up takes its steps in this order, each started
// by an action and ended by the event that names its outcome.
enum class TunnelPhase {
    idle,              // no tunnel
    lookingUp,         // the endpoints' host names
    openingFirewall,   // the tunnel's holes, before the data plane sends anything
    startingPlane,     // the device and what drives it (wireguard-go)
    configuringPlane,  // keys, peers, endpoints
    settingUpNetwork,  // the device's addresses and routes, once it is up
    settingUpDns,      // the configuration's resolvers
    waitingHandshake,  // the first handshake
    keepingAlive,      // the first handshake seen: the configured keepalive goes back
    connected,
    tearingDown,  // the device, routes and DNS being taken back
    exited,       // the service is exiting: nothing happens any more
};

// Why a tunnel is being taken down, which decides what follows and what clients see meanwhile.
enum class TunnelEnding {
    stopping,   // a client's stop: the firewall opens (as the switches say) once it is down
    failed,     // a step failed or the data plane died: still wanted, so everything stays blocked
    replacing,  // a new start: the next tunnel begins once this one is down
};

struct TunnelState {
    TunnelPhase phase = TunnelPhase::idle;
    bool pastHandshakeBound = false;               // waiting longer than the bound: "no connection"
    bool lost = false;                             // connected, but the server stopped answering
    TunnelEnding ending = TunnelEnding::stopping;  // while tearing down
    // What clients went on seeing while a failed tunnel is taken down: "disconnected" comes
    // once it is gone.
    TunnelStage shownWhileFailing = TunnelStage::disconnected;

    friend bool operator==(const TunnelState &, const TunnelState &) = default;
};

enum class TunnelEventKind {
    started,   // a client asked for a tunnel (its configuration is the driver's)
    stopped,   // a client asked for none
    shutDown,  // the service is exiting
    endpointsFound,
    firewallOpened,
    planeUp,
    planeConfigured,
    networkApplied,
    dnsApplied,
    handshakeSeen,
    handshakeBoundPassed,
    keepaliveRestored,
    healthLost,
    healthRecovered,
    networkChanged,  // the network under the tunnel changed, or the machine woke up
    stepFailed,      // carries the error text
    planeDied,
    tornDown,
};

struct TunnelEvent {
    TunnelEventKind kind;
    QString error;                                                            // stepFailed's
    TunnelProtocol::ErrorCode errorCode = TunnelProtocol::ErrorCode::failed;  // what kind of step failed
};

enum class TunnelActionKind {
    begin,  // the started configuration becomes the tunnel's
    lookUpEndpoints,
    openFirewall,
    startPlane,
    configurePlane,
    applyNetwork,
    applyDns,
    watchHandshake,  // polls for it, with the bound's deadline
    restoreKeepalive,
    watchHealth,
    checkHealth,            // a handshake provoked at once, DNS put back, host names looked up again
    lookUpEndpointsAgain,   // a server known by name may have moved
    reportFailure,          // carries the error text, for the clients
    tearDown,               // stops everything and takes back each change; tornDown follows
    tearDownNow,            // the same, waited for: the service is exiting
    firewallForNoTunnel,    // the tunnel is no longer wanted
    firewallForTunnelGone,  // still wanted, its device gone: everything blocked
};

struct TunnelAction {
    TunnelActionKind kind;
    QString error;  // reportFailure's
    TunnelProtocol::ErrorCode errorCode = TunnelProtocol::ErrorCode::failed;

    friend bool operator==(const TunnelAction &, const TunnelAction &) = default;
};

struct Transition {
    TunnelState state;
    QList<TunnelAction> actions;
};

namespace TunnelMachine {
Transition next(const TunnelState &state, const TunnelEvent &event);
// The stage every client sees in a state.
TunnelStage stageOf(const TunnelState &state);
// For the log and the tests.
QString eventName(TunnelEventKind kind);
QString actionName(TunnelActionKind kind);
}  // namespace TunnelMachine

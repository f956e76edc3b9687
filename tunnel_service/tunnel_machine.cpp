/*
 * Works out, for one tunnel state and one event, the state that follows and the list of actions to
 * carry out, keeping nothing between calls. TunnelMachine::next handles an exited service and a
 * shutdown first, then passes the event on by phase: to the rules for a teardown, to those for a
 * running tunnel, or to the few that apply when idle. Bring-up advances through a table in which
 * each event is accepted in one phase, so news that arrives late or twice changes nothing. A
 * teardown remembers why it began, and that reason picks what follows once tornDown arrives. The
 * stage shown to clients is derived from the state by stageOf and never stored, except for the one
 * a failing tunnel goes on showing.
 */
#include "tunnel_machine.h"

namespace {
using Kind = TunnelEventKind;
using Do = TunnelActionKind;

// Covers everything from lookingUp to connected. A phase added to the enum counts as running
// unless it is excluded here, and its events then go to whileRunning.
bool isRunning(TunnelPhase phase)
{
    return phase != TunnelPhase::idle && phase != TunnelPhase::tearingDown && phase != TunnelPhase::exited;
}

// Builds a fresh state, so pastHandshakeBound, lost, ending and shownWhileFailing fall back to
// their defaults. Use it only where nothing of the earlier state has to survive.
Transition to(TunnelPhase phase, QList<TunnelAction> actions = {})
{
    return {TunnelState{phase}, std::move(actions)};
}

Transition stay(const TunnelState &state)
{
    return {state, {}};
}

// Takes the stage from the state being left, because the phase alone no longer tells it
// afterwards. A tunnel that fails while connected and lost, for example, keeps showing reconnect
// until tornDown. Callers pass an empty action list when a teardown is already under way.
Transition tearingDown(const TunnelState &from, TunnelEnding ending, QList<TunnelAction> actions)
{
    TunnelState state{TunnelPhase::tearingDown};
    state.ending = ending;
    state.shownWhileFailing = TunnelMachine::stageOf(from);
    return {state, std::move(actions)};
}

// The step a bring-up takes after the one an event ended, and its action.
Transition afterStep(const TunnelState &state, Kind kind)
{
    // One row reads: in phase `during`, event `ends` leads to phase `then` and starts action
    // `starts`.
    struct Step {
        TunnelPhase during;
        Kind ends;
        TunnelPhase then;
        TunnelActionKind starts;
    };
    // Each phase stands in `during` once, so at most one row can match. A new step needs its own
    // row, and the row before it must lead to its phase.
    static constexpr Step steps[] = {
        {TunnelPhase::lookingUp, Kind::endpointsFound, TunnelPhase::openingFirewall, Do::openFirewall},
        {TunnelPhase::openingFirewall, Kind::firewallOpened, TunnelPhase::startingPlane, Do::startPlane},
        {TunnelPhase::startingPlane, Kind::planeUp, TunnelPhase::configuringPlane, Do::configurePlane},
        {TunnelPhase::configuringPlane, Kind::planeConfigured, TunnelPhase::settingUpNetwork, Do::applyNetwork},
        {TunnelPhase::settingUpNetwork, Kind::networkApplied, TunnelPhase::settingUpDns, Do::applyDns},
        {TunnelPhase::settingUpDns, Kind::dnsApplied, TunnelPhase::waitingHandshake, Do::watchHandshake},
        {TunnelPhase::waitingHandshake, Kind::handshakeSeen, TunnelPhase::keepingAlive, Do::restoreKeepalive},
        {TunnelPhase::keepingAlive, Kind::keepaliveRestored, TunnelPhase::connected, Do::watchHealth},
    };
    for (const Step &step : steps) {
        // Both must match. A second dnsApplied, for example, finds the phase already at
        // waitingHandshake, where only handshakeSeen counts, and is dropped.
        if (step.during != state.phase || step.ends != kind)
            continue;
        // The new state starts clean, so a flag that must outlive the step has to be copied over
        // by hand.
        Transition next = to(step.then, {{step.starts, {}}});
        // Until connected, a handshake seen late is still "no connection".
        next.state.pastHandshakeBound = state.pastHandshakeBound && step.then == TunnelPhase::keepingAlive;
        return next;
    }
    return stay(state);  // late news of a step already left behind
}

Transition whileRunning(const TunnelState &state, const TunnelEvent &event)
{
    // Any of these events can come in any running phase, so a stop or a failure cuts a bring-up
    // short at whatever step it has reached.
    switch (event.kind) {
    case Kind::started:
        // Replaced, not stopped: the tunnel stays wanted, so nothing opens meanwhile.
        return tearingDown(state, TunnelEnding::replacing, {{Do::tearDown, {}}});
    case Kind::stopped:
        return tearingDown(state, TunnelEnding::stopping, {{Do::tearDown, {}}});
    case Kind::stepFailed:
        // The failure is listed before the teardown and carries the event's text and code on to
        // the clients.
        return tearingDown(state, TunnelEnding::failed,
                           {{Do::reportFailure, event.error, event.errorCode}, {Do::tearDown, {}}});
    case Kind::planeDied:
        // Unlike a failed step, this queues no reportFailure: clients learn of it from the stage
        // alone.
        return tearingDown(state, TunnelEnding::failed, {{Do::tearDown, {}}});
    case Kind::handshakeBoundPassed: {
        // WireGuard keeps retrying by itself: a late handshake still connects.
        TunnelState next = state;
        // Only a bound that passes in waitingHandshake sets the flag. One that arrives in
        // keepingAlive, just after the handshake was seen, leaves it as it was.
        next.pastHandshakeBound = state.pastHandshakeBound || state.phase == TunnelPhase::waitingHandshake;
        return {next, {}};
    }
    case Kind::healthLost:
    case Kind::healthRecovered: {
        // Only a real change gets through. With lost already true, another healthLost compares
        // true with true and stays, so the host names are not looked up twice for one loss.
        if (state.phase != TunnelPhase::connected || state.lost == (event.kind == Kind::healthLost))
            return stay(state);
        TunnelState next = state;
        next.lost = event.kind == Kind::healthLost;
        return {next, next.lost ? QList<TunnelAction>{{Do::lookUpEndpointsAgain, {}}} : QList<TunnelAction>{}};
    }
    case Kind::networkChanged:
        // Before that, the first handshake is being waited for anyway.
        if (state.phase != TunnelPhase::connected)
            return stay(state);
        // The state is returned unchanged: clients see a different stage only if the check leads
        // to healthLost or healthRecovered.
        return {state, {{Do::checkHealth, {}}}};
    default:
        // Step outcomes end up here. A stray tornDown matches no row and is ignored.
        return afterStep(state, event.kind);
    }
}

Transition whileTearingDown(const TunnelState &state, const TunnelEvent &event)
{
    switch (event.kind) {
    case Kind::started:
        // No action is added, since the teardown already under way serves the new purpose too.
        // Only the ending changes, and the latest request wins: failed, then stopped, then started
        // ends as replacing.
        return tearingDown(state, TunnelEnding::replacing, {});
    case Kind::stopped:
        return tearingDown(state, TunnelEnding::stopping, {});
    case Kind::tornDown:
        // Reads the ending as it stands now, not as it was when the teardown began. `begin` comes
        // before the look-up, which needs the new configuration's endpoints.
        if (state.ending == TunnelEnding::replacing)
            return to(TunnelPhase::lookingUp, {{Do::begin, {}}, {Do::lookUpEndpoints, {}}});
        // Only now: until the device is down the table keeps blocking everything else.
        return to(TunnelPhase::idle,
                  {{state.ending == TunnelEnding::stopping ? Do::firewallForNoTunnel : Do::firewallForTunnelGone, {}}});
    default:
        return stay(state);  // the old tunnel's last news
    }
}
}  // namespace

Transition TunnelMachine::next(const TunnelState &state, const TunnelEvent &event)
{
    // Checked before everything else, so a second shutDown cannot queue another teardown.
    if (state.phase == TunnelPhase::exited)
        return stay(state);
    // Handled ahead of the phases, so it also applies in the middle of a teardown, where
    // tearDownNow is issued although tearDown was before.
    if (event.kind == Kind::shutDown) {
        // The table stays as the intent says: a wanted tunnel keeps everything blocked until
        // the next start brings it back.
        QList<TunnelAction> actions;
        // When idle there is no device to take down, so only the firewall action remains.
        if (state.phase != TunnelPhase::idle)
            actions << TunnelAction{Do::tearDownNow, {}};
        actions << TunnelAction{Do::firewallForTunnelGone, {}};
        return to(TunnelPhase::exited, actions);
    }
    if (state.phase == TunnelPhase::tearingDown)
        return whileTearingDown(state, event);
    if (isRunning(state.phase))
        return whileRunning(state, event);
    if (event.kind == Kind::started)
        return to(TunnelPhase::lookingUp, {{Do::begin, {}}, {Do::lookUpEndpoints, {}}});
    // Needed even with no tunnel: a failed one goes idle with everything still blocked, and this
    // stop is what says that it is no longer wanted.
    if (event.kind == Kind::stopped)
        return to(TunnelPhase::idle, {{Do::firewallForNoTunnel, {}}});
    return stay(state);  // a tunnel's news after it ended
}

// Several phases share one stage, so a step forward need not be a change for clients.
TunnelStage TunnelMachine::stageOf(const TunnelState &state)
{
    switch (state.phase) {
    case TunnelPhase::idle:
        return TunnelStage::disconnected;
    case TunnelPhase::lookingUp:
    case TunnelPhase::openingFirewall:
    case TunnelPhase::startingPlane:
    case TunnelPhase::configuringPlane:
    case TunnelPhase::settingUpNetwork:
    case TunnelPhase::settingUpDns:
        return TunnelStage::preparing;
    case TunnelPhase::waitingHandshake:
    case TunnelPhase::keepingAlive:
        // Restoring the keepalive still counts as waiting, so clients see connected only after
        // keepaliveRestored.
        return state.pastHandshakeBound ? TunnelStage::noConnection : TunnelStage::connecting;
    case TunnelPhase::connected:
        return state.lost ? TunnelStage::reconnect : TunnelStage::connected;
    case TunnelPhase::tearingDown:
        switch (state.ending) {
        case TunnelEnding::stopping:
            return TunnelStage::disconnecting;
        case TunnelEnding::failed:
            // Saved by tearingDown() when the failure came in.
            return state.shownWhileFailing;
        case TunnelEnding::replacing:
            return TunnelStage::preparing;  // the next tunnel's: the old one's end is none of the clients'
        }
        break;
    case TunnelPhase::exited:
        return TunnelStage::exiting;
    }
    // Reached only by a value outside the enumerators, since each named one returns above.
    return TunnelStage::disconnected;
}

// The texts match the enumerators' spelling; a new kind needs a case here, or it gets an empty
// name.
QString TunnelMachine::eventName(TunnelEventKind kind)
{
    switch (kind) {
    case Kind::started:
        return QStringLiteral("started");
    case Kind::stopped:
        return QStringLiteral("stopped");
    case Kind::shutDown:
        return QStringLiteral("shutDown");
    case Kind::endpointsFound:
        return QStringLiteral("endpointsFound");
    case Kind::firewallOpened:
        return QStringLiteral("firewallOpened");
    case Kind::planeUp:
        return QStringLiteral("planeUp");
    case Kind::planeConfigured:
        return QStringLiteral("planeConfigured");
    case Kind::networkApplied:
        return QStringLiteral("networkApplied");
    case Kind::dnsApplied:
        return QStringLiteral("dnsApplied");
    case Kind::handshakeSeen:
        return QStringLiteral("handshakeSeen");
    case Kind::handshakeBoundPassed:
        return QStringLiteral("handshakeBoundPassed");
    case Kind::keepaliveRestored:
        return QStringLiteral("keepaliveRestored");
    case Kind::healthLost:
        return QStringLiteral("healthLost");
    case Kind::healthRecovered:
        return QStringLiteral("healthRecovered");
    case Kind::networkChanged:
        return QStringLiteral("networkChanged");
    case Kind::stepFailed:
        return QStringLiteral("stepFailed");
    case Kind::planeDied:
        return QStringLiteral("planeDied");
    case Kind::tornDown:
        return QStringLiteral("tornDown");
    }
    return {};
}

// Works as eventName does, with an empty string for a value that has no case.
QString TunnelMachine::actionName(TunnelActionKind kind)
{
    switch (kind) {
    case Do::begin:
        return QStringLiteral("begin");
    case Do::lookUpEndpoints:
        return QStringLiteral("lookUpEndpoints");
    case Do::openFirewall:
        return QStringLiteral("openFirewall");
    case Do::startPlane:
        return QStringLiteral("startPlane");
    case Do::configurePlane:
        return QStringLiteral("configurePlane");
    case Do::applyNetwork:
        return QStringLiteral("applyNetwork");
    case Do::applyDns:
        return QStringLiteral("applyDns");
    case Do::watchHandshake:
        return QStringLiteral("watchHandshake");
    case Do::restoreKeepalive:
        return QStringLiteral("restoreKeepalive");
    case Do::watchHealth:
        return QStringLiteral("watchHealth");
    case Do::checkHealth:
        return QStringLiteral("checkHealth");
    case Do::lookUpEndpointsAgain:
        return QStringLiteral("lookUpEndpointsAgain");
    case Do::reportFailure:
        return QStringLiteral("reportFailure");
    case Do::tearDown:
        return QStringLiteral("tearDown");
    case Do::tearDownNow:
        return QStringLiteral("tearDownNow");
    case Do::firewallForNoTunnel:
        return QStringLiteral("firewallForNoTunnel");
    case Do::firewallForTunnelGone:
        return QStringLiteral("firewallForTunnelGone");
    }
    return {};
}

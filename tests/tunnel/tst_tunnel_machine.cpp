// How the service's tunnel moves between stages: events in, the stages clients see and the
// actions the driver carries out, as a table. The same sequences the end-to-end tests watch
// through a real service, here without one.
#include "tunnel_machine.h"

#include <QtTest>

namespace {
using Kind = TunnelEventKind;

// Turns an event's name into its kind by asking the machine for the name of each kind from 0 up to
// tornDown, so the tables use the machine's own spelling. A kind numbered above tornDown would
// never be found; the bound has to move with the enum.
std::optional<Kind> eventNamed(const QString &name)
{
    for (int kind = 0; kind <= int(Kind::tornDown); ++kind) {
        if (TunnelMachine::eventName(Kind(kind)) == name)
            return Kind(kind);
    }
    return std::nullopt;
}

struct Run {
    QString stages;   // each stage clients see, as its wire code, when it changes
    QString actions;  // every action, in order
};

// Feeds the events named in `events` to the machine from `disconnected`.
Run runOf(const QString &events)
{
    TunnelState state;
    TunnelStage shown = TunnelMachine::stageOf(state);
    QStringList stages;
    QStringList actions;
    // Skipping empty parts lets rows be joined with a leading blank, as `connected + " stopped"`
    // is, without an empty name reaching eventNamed.
    for (const QString &name : events.split(u' ', Qt::SkipEmptyParts)) {
        const auto kind = eventNamed(name);
        // A misspelt event gives an empty Run. Every row expects at least one action, so the row
        // fails instead of passing by accident, and the warning tells which name it was.
        if (!kind) {
            qWarning().noquote() << "no such event:" << name;
            return {};
        }
        // Every event carries the same error text, even one that reports no failure. The text only
        // shows where the machine passes it on in an action, marked "!" below: stepFailed gives
        // "reportFailure!", while planeDied gives a plain "tearDown".
        const Transition transition = TunnelMachine::next(state, {*kind, QStringLiteral("it broke")});
        state = transition.state;
        for (const TunnelAction &action : transition.actions)
            actions << TunnelMachine::actionName(action.kind)
                    + (action.error.isEmpty() ? QString() : QStringLiteral("!"));
        // Compared after the state has moved on, and noted only on a change. The stage before the
        // first event is never listed, which is why "stopped" on its own expects no stages at all.
        if (const TunnelStage stage = TunnelMachine::stageOf(state); stage != shown) {
            shown = stage;
            stages << tunnelStageCode(stage);
        }
    }
    return {stages.join(u' '), actions.join(u' ')};
}

// These strings build on one another and are initialised from top to bottom, so each must stay
// below the ones it uses.
const QString bringUp = QStringLiteral(
    "started endpointsFound firewallOpened planeUp planeConfigured networkApplied dnsApplied");
const QString connected = bringUp + QStringLiteral(" handshakeSeen keepaliveRestored");
// Seven events give eight actions: "started" alone gives both begin and lookUpEndpoints, and each
// later event asks for the one next step.
const QString bringUpActions = QStringLiteral(
    "begin lookUpEndpoints openFirewall startPlane configurePlane applyNetwork applyDns watchHandshake");
const QString connectedActions = bringUpActions + QStringLiteral(" restoreKeepalive watchHealth");
}  // namespace

// Qt Test calls the _data function first, then the test once for each row. Each row starts from a
// fresh TunnelState, so its events must tell the whole story from the first start.
class TestTunnelMachine : public QObject
{
    Q_OBJECT

private slots:
    void movesAsTheClientsExpect_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("stages");
        QTest::addColumn<QString>("actions");

        QTest::newRow("brought up: each step after the one before")
            << connected << "prepare connecting connected" << connectedActions;
        // Passing the bound changes only the stage. The actions are those of an ordinary
        // connection, so nothing is torn down and the late handshake finds the tunnel still there.
        QTest::newRow("no handshake within the bound: no connection, a late one still connects")
            << bringUp + " handshakeBoundPassed handshakeSeen keepaliveRestored"
            << "prepare connecting no_connection connected" << connectedActions;
        QTest::newRow("the bound passing once connected changes nothing")
            << connected + " handshakeBoundPassed"
            << "prepare connecting connected" << connectedActions;
        QTest::newRow("health lost, then recovered")
            << connected + " healthLost healthRecovered"
            << "prepare connecting connected reconnect connected" << connectedActions + " lookUpEndpointsAgain";
        // "Blocked all along" shows in the actions: between tearDown and the second begin there is
        // no firewallForNoTunnel or firewallForTunnelGone, and no disconnected among the stages.
        QTest::newRow("lost, then replaced by a start on the next server: blocked all along")
            << connected
                + " healthLost started tornDown endpointsFound firewallOpened planeUp planeConfigured "
                  "networkApplied dnsApplied handshakeSeen keepaliveRestored"
            << "prepare connecting connected reconnect prepare connecting connected"
            << connectedActions + " lookUpEndpointsAgain tearDown " + connectedActions;
        QTest::newRow("news of the lost tunnel while it is replaced changes nothing")
            << connected + " healthLost started healthRecovered networkChanged tornDown"
            << "prepare connecting connected reconnect prepare"
            << connectedActions + " lookUpEndpointsAgain tearDown begin lookUpEndpoints";
        QTest::newRow("lost twice is lost once")
            << connected + " healthLost healthLost"
            << "prepare connecting connected reconnect" << connectedActions + " lookUpEndpointsAgain";
        QTest::newRow("a network change checks a connected tunnel")
            << connected + " networkChanged"
            << "prepare connecting connected" << connectedActions + " checkHealth";
        // No checkHealth here, unlike the row above: the last action stays watchHandshake.
        QTest::newRow("a network change before the handshake waits for it") << bringUp + " networkChanged"
                                                                            << "prepare connecting" << bringUpActions;
        QTest::newRow("stopped when connected: disconnecting, then open once it is down")
            << connected + " stopped tornDown"
            << "prepare connecting connected disconnecting disconnected"
            << connectedActions + " tearDown firewallForNoTunnel";
        QTest::newRow("stopped while connecting") << "started endpointsFound stopped tornDown"
                                                  << "prepare disconnecting disconnected"
                                                  << "begin lookUpEndpoints openFirewall tearDown firewallForNoTunnel";
        QTest::newRow("stopped with no tunnel: the firewall follows") << "stopped"
                                                                      << ""
                                                                      << "firewallForNoTunnel";
        // firewallForTunnelGone ends a tunnel that is still wanted, firewallForNoTunnel one that
        // was stopped. The failure is reported before the teardown begins.
        QTest::newRow("a step that fails: the clients told, still wanted")
            << "started endpointsFound stepFailed tornDown"
            << "prepare disconnected"
            << "begin lookUpEndpoints openFirewall reportFailure! tearDown firewallForTunnelGone";
        QTest::newRow("the data plane dying: disconnected, still wanted")
            << connected + " planeDied tornDown"
            << "prepare connecting connected disconnected" << connectedActions + " tearDown firewallForTunnelGone";
        // No "disconnected" comes between prepare and disconnecting: the failure leaves the stage
        // at prepare until tornDown arrives. The stop in between adds no second tearDown, but
        // changes which firewall action follows.
        QTest::newRow("stopped while a failed tunnel is taken down: then not wanted")
            << "started stepFailed stopped tornDown"
            << "prepare disconnecting disconnected"
            << "begin lookUpEndpoints reportFailure! tearDown firewallForNoTunnel";
        QTest::newRow("a new start replaces a running tunnel without a disconnect")
            << connected + " started tornDown endpointsFound"
            << "prepare connecting connected prepare"
            << connectedActions + " tearDown begin lookUpEndpoints openFirewall";
        // The new begin takes the place of firewallForNoTunnel, so that action belongs to tornDown
        // and not to the stop itself; by then the start has made the tunnel wanted again.
        QTest::newRow("a start while a stop takes it down starts anew afterwards")
            << connected + " stopped started tornDown"
            << "prepare connecting connected disconnecting prepare"
            << connectedActions + " tearDown begin lookUpEndpoints";
        QTest::newRow("a stop after a replacing start wins")
            << connected + " started stopped tornDown"
            << "prepare connecting connected prepare disconnecting disconnected"
            << connectedActions + " tearDown firewallForNoTunnel";
        // The late events come both before and after tornDown. In particular planeDied must not
        // bring a second tearDown while the first is under way.
        QTest::newRow("an old tunnel's late news is ignored")
            << "started stepFailed planeUp handshakeSeen planeDied tornDown planeUp"
            << "prepare disconnected"
            << "begin lookUpEndpoints reportFailure! tearDown firewallForTunnelGone";
        QTest::newRow("a step's outcome out of order is ignored") << "started planeUp dnsApplied handshakeSeen"
                                                                  << "prepare"
                                                                  << "begin lookUpEndpoints";
        // No tornDown is fed: shutDown gives the teardown and the firewall action together,
        // without waiting for an answer. The start after it does nothing, so exiting is not left
        // again.
        QTest::newRow("exiting while connected: taken down at once, the table kept")
            << connected + " shutDown started"
            << "prepare connecting connected exiting" << connectedActions + " tearDownNow firewallForTunnelGone";
        QTest::newRow("exiting with no tunnel") << "shutDown"
                                                << "exiting"
                                                << "firewallForTunnelGone";
    }
    // A difference in the stages ends the row before the actions are compared, so a failure there
    // says nothing about the actions.
    void movesAsTheClientsExpect()
    {
        QFETCH(QString, events);
        const Run run = runOf(events);
        QTEST(run.stages, "stages");
        QTEST(run.actions, "actions");
    }
};

QTEST_GUILESS_MAIN(TestTunnelMachine)
#include "tst_tunnel_machine.moc"

// Which firewall policy each of the user's and the tunnel's changes calls for, without root:
// LeakProtection's policies go to a recording applier instead of nft. That the kernel
// takes them and that they stop leaks is proven by tst_leak_protection.
#include "firewall_applier.h"
#include "leak_protection.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
FirewallTunnel exampleTunnel()
{
    return FirewallTunnel{QStringLiteral("vm42n1"),
                          {FirewallEndpoint{QHostAddress(QStringLiteral("203.0.113.7")), 51820}},
                          51820,
                          {QHostAddress(QStringLiteral("10.64.0.1"))}};
}

// Each policy as a word: its mode, what of the tunnel it names ("+device", or "+endpoints"
// for a tunnel without its device), "/lan" where the local network is allowed.
class RecordingApplier : public FirewallApplier
{
public:
    void apply(const FirewallPolicy &policy, Done done) override
    {
        static const QHash<FirewallPolicy::Mode, QString> modes = {
            {FirewallPolicy::Mode::open, QStringLiteral("open")},
            {FirewallPolicy::Mode::tunnel, QStringLiteral("tunnel")},
            {FirewallPolicy::Mode::lockdown, QStringLiteral("lockdown")}};
        QString word = modes.value(policy.mode);
        if (policy.tunnel)
            word += policy.tunnel->device.isEmpty() ? QStringLiteral("+endpoints") : QStringLiteral("+device");
        if (policy.allowLocalNetwork)
            word += QStringLiteral("/lan");
        applied << (failNext ? word + u'!' : word);
        done(std::exchange(failNext, false) ? QStringLiteral("nft failed") : QString());
    }
    void checkPresent(std::function<void(bool)> done) override { done(true); }
    QStringList applied;
    bool failNext = false;
};
}  // namespace

class TestLeakIntent : public QObject
{
    Q_OBJECT

private slots:
    // Steps: "open" a tunnel, its device "gone", "stop" wanting it, "block"/"unblock" without
    // the tunnel, "nolan", the "same" switches again, the next load "fails", "putback", and
    // "restart" (a new run reading the intent file the last one left).
    void eachChangeAppliesWhatTheIntentCallsFor_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("applied");

        QTest::newRow("a fresh install opens everything") << ""
                                                          << "open/lan";
        QTest::newRow("a tunnel: its holes, then the device gone keeps its endpoints, then open")
            << "open gone stop"
            << "open/lan tunnel+device/lan tunnel+endpoints/lan open/lan";
        QTest::newRow("blocking without the tunnel locks down after a stop")
            << "block open stop"
            << "open/lan lockdown/lan tunnel+device/lan lockdown/lan";
        QTest::newRow("the local network blocked") << "nolan open"
                                                   << "open/lan open tunnel+device";
        QTest::newRow("the same switches again cost no nft run") << "block same same"
                                                                 << "open/lan lockdown/lan";
        QTest::newRow("a device gone twice is one change") << "open gone gone"
                                                           << "open/lan tunnel+device/lan tunnel+endpoints/lan";
        QTest::newRow("a failed load is loaded again at the next change") << "fails block same"
                                                                          << "open/lan lockdown/lan! lockdown/lan";
        QTest::newRow("put back loads the same again") << "open putback"
                                                       << "open/lan tunnel+device/lan tunnel+device/lan";
        QTest::newRow("a restart while wanted blocks with the endpoints kept")
            << "open restart"
            << "open/lan tunnel+device/lan tunnel+endpoints/lan";
        QTest::newRow("a restart after a stop with blocking locks down")
            << "block open stop restart"
            << "open/lan lockdown/lan tunnel+device/lan lockdown/lan lockdown/lan";
    }
    void eachChangeAppliesWhatTheIntentCallsFor()
    {
        QFETCH(QString, steps);
        QTemporaryDir stateDir;
        RecordingApplier applier;
        auto protection = std::make_unique<LeakProtection>(stateDir.path(), &applier);
        protection->restoreAtStart([](const QStringList &, bool) {});
        for (const QString &step : steps.split(u' ', Qt::SkipEmptyParts)) {
            const Intent intent = protection->intent();
            if (step == QLatin1String("open"))
                protection->openTunnel(exampleTunnel());
            else if (step == QLatin1String("gone"))
                protection->tunnelGone();
            else if (step == QLatin1String("stop"))
                protection->setTunnelWanted(false);
            else if (step == QLatin1String("block") || step == QLatin1String("unblock"))
                protection->setSettings(intent.allowLocalNetwork, step == QLatin1String("block"));
            else if (step == QLatin1String("nolan"))
                protection->setSettings(false, intent.blockWithoutTunnel);
            else if (step == QLatin1String("same"))
                protection->setSettings(intent.allowLocalNetwork, intent.blockWithoutTunnel);
            else if (step == QLatin1String("fails"))
                applier.failNext = true;
            else if (step == QLatin1String("putback"))
                protection->putBack();
            else if (step == QLatin1String("restart"))
                (protection = std::make_unique<LeakProtection>(stateDir.path(), &applier))
                    ->restoreAtStart([](const QStringList &, bool) {});
            else
                QFAIL(qPrintable(QStringLiteral("no such step: ") + step));
        }
        QTEST(applier.applied.join(u' '), "applied");
    }
};

QTEST_GUILESS_MAIN(TestLeakIntent)
#include "tst_leak_intent.moc"

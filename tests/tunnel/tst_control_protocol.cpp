// The control socket's line protocol, against the real service process.
#include "line_client.h"
#include "service_process.h"
#include "tunnel_protocol.h"

#include <QJsonArray>
#include <QTest>
#include <unistd.h>

// All test functions share one service process, started before the first and terminated after the
// last, and each opens connections of its own. None of them brings up a tunnel, which the checks
// for "disconnected" and "not connected" rely on; a test that did would have to take it down
// again.
class TestControlProtocol : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString error = m_service.start({QStringLiteral("0")});
        // When this fails, Qt Test runs none of the test functions, so they may take a running
        // service for granted.
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanupTestCase()
    {
        // The exit code is part of the test: a service that ends with anything but 0 when
        // terminated fails the run here, with its log as the message.
        const int exitCode = m_service.terminate();
        QVERIFY2(exitCode == 0, m_service.log().constData());
    }

    // The stage arrives unasked, right after connecting, so it is read with next() and not with
    // nextReply(). Both clients are connected before either reads, which shows that each
    // connection gets an event of its own.
    void newClientIsToldTheCurrentStage()
    {
        LineClient first;
        LineClient second;
        QVERIFY(first.connectTo(m_service.socketPath()));
        QVERIFY(second.connectTo(m_service.socketPath()));
        for (LineClient *client : {&first, &second}) {
            const auto message = client->next();
            QVERIFY(message);
            QCOMPARE(message->value(QStringLiteral("event")).toString(), QStringLiteral("stage"));
            QCOMPARE(message->value(QStringLiteral("code")).toString(), QStringLiteral("disconnected"));
        }
    }

    void acceptsInitialize()
    {
        LineClient client;
        QVERIFY(client.connectTo(m_service.socketPath()));
        client.sendRequest(7, QStringLiteral("initialize"),
                           {{QStringLiteral("localizedDescription"), QStringLiteral("velmora_vpn")},
                            {QStringLiteral("win32ServiceName"), QStringLiteral("velmora_vpn")}});
        const auto reply = client.nextReply();
        QVERIFY(reply);
        // The id is the caller's own number and has to come back unchanged, since that is what
        // ties a reply to its request.
        QCOMPARE(reply->value(QStringLiteral("id")).toInt(), 7);
        QCOMPARE(reply->value(QStringLiteral("ok")).toBool(), true);
        // Success leaves the key out altogether; an "error" holding null or an empty string would
        // fail here.
        QVERIFY(!reply->contains(QStringLiteral("error")));
        // The program compares it with its own: a service upgraded under a running window differs.
        QCOMPARE(reply->value(QStringLiteral("status")).toObject().value(QStringLiteral("protocolVersion")),
                 QJsonValue(TunnelProtocol::version));
    }

    // Without a tunnel, status tells the stage and the leak-protection switches, no figures.
    void statusWithoutATunnelHasNoFigures()
    {
        LineClient client;
        QVERIFY(client.connectTo(m_service.socketPath()));
        client.sendRequest(8, QStringLiteral("status"));
        const auto reply = client.nextReply();
        QVERIFY(reply);
        QCOMPARE(reply->value(QStringLiteral("id")).toInt(), 8);
        QCOMPARE(reply->value(QStringLiteral("ok")).toBool(), true);
        const QJsonObject status = reply->value(QStringLiteral("status")).toObject();
        // keys() returns the names sorted, so the expected list is alphabetical, and the whole
        // list is compared. A field added to the status without a tunnel has to be added here too,
        // in its sorted place.
        QCOMPARE(status.keys(),
                 (QStringList{QStringLiteral("allowLocalNetwork"), QStringLiteral("blockWithoutTunnel"),
                              QStringLiteral("dataPlane"), QStringLiteral("splitTunnel"), QStringLiteral("stage")}));
        QCOMPARE(status.value(QStringLiteral("splitTunnel")).toObject(),
                 (QJsonObject{{QStringLiteral("mode"), QStringLiteral("off")}, {QStringLiteral("caught"), 0}}));
        QCOMPARE(status.value(QStringLiteral("stage")).toString(), QStringLiteral("disconnected"));
        // As the tests' services run, chosen whatever the kernel has (the lab's tests run the kernel's).
        QCOMPARE(status.value(QStringLiteral("dataPlane")).toString(), QStringLiteral("wireguard-go"));
        // The status shows only which data plane runs; the log line shows that the environment
        // variable chose it.
        QVERIFY2(m_service.log().contains("data plane: wireguard-go, as VELMORA_DATA_PLANE asks"),
                 m_service.log().constData());
        // Compared as JSON values, because toBool() turns a missing key or a string into false,
        // and the second check would then pass without a real boolean.
        QCOMPARE(status.value(QStringLiteral("allowLocalNetwork")), QJsonValue(true));  // a fresh install's
        QCOMPARE(status.value(QStringLiteral("blockWithoutTunnel")), QJsonValue(false));
    }

    void badRequestsGetErrorReplies_data()
    {
        QTest::addColumn<QByteArray>("line");
        // A JSON value and not a number, because a request whose id could not be read is answered
        // with a null id, which QJsonValue() stands for.
        QTest::addColumn<QJsonValue>("id");
        // Matched as a part of the message, so the wording around it may change without touching
        // the rows.
        QTest::addColumn<QString>("errorPart");
        QTest::addColumn<QString>("errorCode");  // what the program tells its user by
        // One member of the arguments object, to be spliced into a request. In the raw string each
        // \n stays a backslash and an n, which the JSON parser turns into a line break; a real one
        // would end the request early, as requests end at a newline. The text has an [Interface]
        // section and no [Peer].
        const QByteArray validConfigStart
            = R"("wgQuickConfig":"[Interface]\nPrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\n")";
        // The id 1 can be read by eye, but the object is never closed, so nothing is parsed and
        // the reply's id is null.
        QTest::newRow("invalid json") << QByteArray("{\"id\":1,") << QJsonValue() << "invalid JSON"
                                      << QStringLiteral("failed");
        QTest::newRow("not an object") << QByteArray("[1,2]") << QJsonValue() << "must be a JSON object"
                                       << QStringLiteral("failed");
        QTest::newRow("no id") << QByteArray(R"({"method":"stop"})") << QJsonValue() << "numeric \"id\""
                               << QStringLiteral("failed");
        QTest::newRow("no method") << QByteArray(R"({"id":2})") << QJsonValue(2) << "string \"method\""
                                   << QStringLiteral("failed");
        QTest::newRow("unknown method") << QByteArray(R"({"id":3,"method":"reboot","arguments":{}})") << QJsonValue(3)
                                        << "unknown method \"reboot\"" << QStringLiteral("failed");
        QTest::newRow("arguments not object") << QByteArray(R"({"id":4,"method":"stop","arguments":[]})")
                                              << QJsonValue(4) << "must be an object" << QStringLiteral("failed");
        QTest::newRow("initialize missing name")
            << QByteArray(R"({"id":5,"method":"initialize","arguments":{"localizedDescription":"v"}})") << QJsonValue(5)
            << "missing argument \"win32ServiceName\"" << QStringLiteral("failed");
        QTest::newRow("start missing config")
            << QByteArray(
                   R"({"id":6,"method":"start","arguments":{"serverAddress":"a","providerBundleIdentifier":"p"}})")
            << QJsonValue(6) << "missing argument \"wgQuickConfig\"" << QStringLiteral("failed");
        // The configuration is empty as well, yet the error expected is the one about the address:
        // argument types are checked before the configuration is read.
        QTest::newRow("start ill-typed address") << QByteArray(
            R"({"id":7,"method":"start","arguments":{"serverAddress":5,"wgQuickConfig":"","providerBundleIdentifier":"p"}})")
                                                 << QJsonValue(7) << "\"serverAddress\" must be a string"
                                                 << QStringLiteral("failed");
        QTest::newRow("start malformed config")
            << QByteArray(R"({"id":8,"method":"start","arguments":{"serverAddress":"a",)" + validConfigStart
                          + R"(,"providerBundleIdentifier":"p"}})")
            << QJsonValue(8) << "invalid WireGuard configuration: no [Peer]" << QStringLiteral("invalid_configuration");
        // An empty string counts as present, so this passes the check for missing arguments and
        // fails as a configuration, with the other error code.
        QTest::newRow("start empty config") << QByteArray(
            R"({"id":9,"method":"start","arguments":{"serverAddress":"","wgQuickConfig":"","providerBundleIdentifier":"p"}})")
                                            << QJsonValue(9) << "invalid WireGuard configuration"
                                            << QStringLiteral("invalid_configuration");
        QTest::newRow("firewall setting not a boolean") << QByteArray(
            R"({"id":10,"method":"firewall","arguments":{"allowLocalNetwork":"yes","blockWithoutTunnel":false}})")
                                                        << QJsonValue(10)
                                                        << "\"allowLocalNetwork\" must be true or false"
                                                        << QStringLiteral("failed");
        // A missing switch gets the same message as an ill-typed one; no default is filled in for
        // it.
        QTest::newRow("firewall setting missing")
            << QByteArray(R"({"id":11,"method":"firewall","arguments":{"allowLocalNetwork":true}})") << QJsonValue(11)
            << "\"blockWithoutTunnel\" must be true or false" << QStringLiteral("failed");
        QTest::newRow("split tunnel: unknown mode")
            << QByteArray(R"({"id":12,"method":"splitTunnel","arguments":{"mode":"most","apps":[]}})") << QJsonValue(12)
            << "must be off, exclude or only" << QStringLiteral("invalid_arguments");
        QTest::newRow("split tunnel: an id that no desktop file has")
            << QByteArray(R"({"id":13,"method":"splitTunnel","arguments":{"mode":"exclude","apps":["fire fox"]}})")
            << QJsonValue(13) << "is not a desktop application id" << QStringLiteral("invalid_arguments");
        QTest::newRow("split tunnel: apps not a list")
            << QByteArray(R"({"id":14,"method":"splitTunnel","arguments":{"mode":"only","apps":"firefox"}})")
            << QJsonValue(14) << "must be a list of app ids" << QStringLiteral("invalid_arguments");
        // This request is well formed and is refused for who sends it, so the row exists only when
        // the test runs as root.
        if (::geteuid() == 0)  // the test's own uid is the one asking
            QTest::newRow("split tunnel: root's processes are the system's")
                << QByteArray(R"({"id":16,"method":"splitTunnel","arguments":{"mode":"only","apps":["firefox"]}})")
                << QJsonValue(16) << "root's processes have no split tunnel" << QStringLiteral("not_allowed");
        // Also well formed: it is the state of the shared service, without a tunnel, that refuses
        // it.
        QTest::newRow("leak check without a tunnel")
            << QByteArray(R"({"id":15,"method":"leakCheck","arguments":{}})") << QJsonValue(15) << "not connected"
            << QStringLiteral("not_connected");
    }
    void badRequestsGetErrorReplies()
    {
        QFETCH(QByteArray, line);
        QFETCH(QJsonValue, id);
        QFETCH(QString, errorPart);
        QFETCH(QString, errorCode);
        LineClient client;
        QVERIFY(client.connectTo(m_service.socketPath()));
        // The rows leave out the newline that ends a request; it is added here.
        client.send(line + '\n');
        const auto reply = client.nextReply();
        QVERIFY2(reply, "no reply");
        // A reply without the key would read as undefined, which does not equal null, so the reply
        // has to carry an explicit null.
        QCOMPARE(reply->value(QStringLiteral("id")), id.isUndefined() ? QJsonValue(QJsonValue::Null) : id);
        QVERIFY2(reply->value(QStringLiteral("error")).toString().contains(errorPart),
                 qPrintable(reply->value(QStringLiteral("error")).toString()));
        QCOMPARE(reply->value(QStringLiteral("errorCode")).toString(), errorCode);
        verifyServiceAnswers(client);
    }

    void overlongLineIsDroppedWithAnError()
    {
        LineClient client;
        QVERIFY(client.connectTo(m_service.socketPath()));
        // Sent in pieces, as a slow or hostile client would.
        const QByteArray chunk(16 * 1024, 'x');
        // Five pieces of 16,384 bytes make 81,920 without a newline, so the service has to give up
        // on the line at some length below that or soon after. If its limit is raised past this,
        // more pieces are needed.
        for (int i = 0; i < 5; ++i)
            client.send(chunk);
        client.send("tail of the same line\n");
        const auto reply = client.nextReply();
        QVERIFY(reply);
        QVERIFY(reply->value(QStringLiteral("error")).toString().contains(QStringLiteral("longer than")));
        // The rest of that line was discarded, not parsed as a new request: the next reply is ours.
        verifyServiceAnswers(client);
    }

private:
    // The same connection still gets served after a bad request.
    void verifyServiceAnswers(LineClient &client)
    {
        // "stop" succeeds even with no tunnel to stop, so it can follow any request here. No bad
        // request uses the id 99, so a second, stray error reply would be noticed. A failed check
        // returns from this helper only, which is why the callers have it as their last step.
        client.sendRequest(99, QStringLiteral("stop"));
        const auto reply = client.nextReply();
        QVERIFY(reply);
        QCOMPARE(reply->value(QStringLiteral("id")).toInt(), 99);
        QCOMPARE(reply->value(QStringLiteral("ok")).toBool(), true);
        // Asked last, to catch a service that replied and then died.
        QVERIFY(m_service.isRunning());
    }

    ServiceProcess m_service;
};

// Runs with a QCoreApplication, so no display is needed. The include below brings in the
// meta-object code for the class, which is needed because Q_OBJECT stands in a source file and not
// in a header.
QTEST_GUILESS_MAIN(TestControlProtocol)
#include "tst_control_protocol.moc"

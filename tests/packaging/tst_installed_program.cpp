// The package built for the local stand-in stack's operator profile, unpacked and run as
// installed: its own tunnel service in the client's network namespace, its program given
// nothing of the stack but the test CA (and the service's socket), so every address and key
// it uses comes from the profile built into the package. It fetches the configuration,
// probes, connects to the stand-in peer over a real WireGuard tunnel and disconnects.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "privileges.h"
#include "standin_stack.h"
#include "tunnel_rig.h"
#include "verify_no_error.h"

namespace {
struct Run {
    int exitCode = -1;
    QString output;
    QString errors;
    QJsonObject data() const
    {
        return QJsonDocument::fromJson(output.toUtf8()).object().value(QStringLiteral("data")).toObject();
    }
};

Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
        int timeoutMs = 240000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}
}  // namespace

class TestInstalledProgram : public QObject
{
    Q_OBJECT

    TunnelRig m_rig;
    StandinStack m_stack;
    QTemporaryDir m_folder;
    QString m_root;  // the package unpacked

    // The installed program, in the client's namespace, as a user there starts it.
    Run program(const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &variable : environment.keys()) {
            if (variable.startsWith(QStringLiteral("VELMORA_")))
                environment.remove(variable);
        }
        // What no profile holds: the stack's own CA, where this test's service listens.
        environment.insert(QStringLiteral("VELMORA_CA_FILE"), m_stack.value(QStringLiteral("VELMORA_CA_FILE")));
        environment.insert(QStringLiteral("VELMORA_TUNNEL_SOCKET"), m_rig.socketPath());
        environment.insert(QStringLiteral("VELMORA_LOCALE"), QStringLiteral("en_US"));
        return run(QStringLiteral("ip"),
                   QStringList{QStringLiteral("netns"), QStringLiteral("exec"), m_rig.client().name(),
                               m_root + QStringLiteral("/usr/bin/velmora-vpn")}
                       + arguments,
                   environment);
    }

private slots:
    void initTestCase()
    {
        REQUIRE_TUNNEL_PREREQUISITES();
        VERIFY_NO_ERROR(m_rig.createClient(QStringLiteral("vt-inst")));
        VERIFY_NO_ERROR(m_stack.start({QStringLiteral("--client-netns"), m_rig.client().name()}));
        const Run packing = run(QStringLiteral(VELMORA_SOURCE_DIR "/scripts/package"),
                                {QStringLiteral("--profile"), m_stack.value(QStringLiteral("STANDIN_PROFILE")),
                                 QStringLiteral("--no-build"), QStringLiteral(VELMORA_BUILD_DIR),
                                 m_folder.filePath(QStringLiteral("out"))},
                                QProcessEnvironment::systemEnvironment());
        QVERIFY2(packing.exitCode == 0, qPrintable(packing.errors.right(4000)));
        m_root = m_folder.filePath(QStringLiteral("root"));
        QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("--extract"), packing.output.trimmed(), m_root},
                     QProcessEnvironment::systemEnvironment())
                     .exitCode,
                 0);
        m_rig.setServiceProgram(m_root + QStringLiteral("/usr/sbin/velmora-tunnel-service"));
        VERIFY_NO_ERROR(m_rig.startService({QStringLiteral("0")}));
    }

    void cleanupTestCase() { m_rig.removeService(); }

    void itServesTheStacksProvider()
    {
        const Run settings = program({QStringLiteral("--show-settings")});
        QCOMPARE(settings.exitCode, 0);
        QVERIFY2(settings.output.contains(QStringLiteral("--mirrors ")
                                          + m_stack.value(QStringLiteral("VELMORA_MIRRORS")) + u'\n'),
                 qPrintable(settings.output));
        QVERIFY2(settings.output.contains(QStringLiteral("--config-public-key ")
                                          + m_stack.value(QStringLiteral("VELMORA_CONFIG_PUBLIC_KEY")) + u'\n'),
                 qPrintable(settings.output));
    }

    void itConnectsAndDisconnects()
    {
        // The window's first start fetches the provider's configuration; the command line
        // then does the rest with what it stored.
        const Run window = program({QStringLiteral("--screenshot"), m_folder.filePath(QStringLiteral("first.png")),
                                    QStringLiteral("--after-configuration")});
        QVERIFY2(window.exitCode == 0, qPrintable(window.errors.right(3000)));

        const Run servers = program({QStringLiteral("servers"), QStringLiteral("--json")});
        QVERIFY2(servers.exitCode == 0, qPrintable(servers.output + servers.errors));
        QCOMPARE(servers.data().value(QStringLiteral("servers")).toArray().size(), 10);

        const Run connected = program({QStringLiteral("connect"), QStringLiteral("1")});
        QVERIFY2(connected.exitCode == 0, qPrintable(connected.output + connected.errors));

        const Run status = program({QStringLiteral("status"), QStringLiteral("--json")});
        QCOMPARE(status.exitCode, 0);
        QCOMPARE(status.data().value(QStringLiteral("stage")).toString(), QStringLiteral("connected"));
        // A handshake with the stand-in peer: the tunnel is real.
        const QJsonObject figures = status.data().value(QStringLiteral("figures")).toObject();
        QVERIFY2(figures.contains(QStringLiteral("lastHandshakeSeconds")), qPrintable(status.output));
        QVERIFY(figures.value(QStringLiteral("receivedBytes")).toInteger() > 0);

        const Run disconnected = program({QStringLiteral("disconnect")});
        QVERIFY2(disconnected.exitCode == 0, qPrintable(disconnected.output + disconnected.errors));
        const Run after = program({QStringLiteral("status"), QStringLiteral("--json")});
        QCOMPARE(after.data().value(QStringLiteral("stage")).toString(), QStringLiteral("disconnected"));
    }
};

QTEST_GUILESS_MAIN(TestInstalledProgram)
#include "tst_installed_program.moc"

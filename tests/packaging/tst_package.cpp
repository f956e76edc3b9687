// The Debian package as scripts/package builds it from this build: what it holds, what it
// depends on, what installing it does, and lintian's verdict.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
struct Run {
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

Run run(const QString &program, const QStringList &arguments, int timeoutMs = 240000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}
}  // namespace

class TestPackage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_package;
    QStringList m_contents;  // paths as dpkg-deb lists them, "./usr/bin/velmora-vpn"
    QString m_root;          // the package unpacked

    QByteArray field(const QString &name)
    {
        return run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), m_package, name}).output.trimmed();
    }

    QByteArray unpacked(const QString &path)
    {
        QFile file(m_root + path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        const Run packing = run(QStringLiteral(VELMORA_SOURCE_DIR "/scripts/package"),
                                {QStringLiteral("--no-build"), QStringLiteral(VELMORA_BUILD_DIR),
                                 m_folder.filePath(QStringLiteral("out"))});
        QVERIFY2(packing.exitCode == 0, packing.errors.right(4000).constData());
        m_package = QString::fromUtf8(packing.output.trimmed());
        QVERIFY2(m_package.endsWith(QStringLiteral(".deb")) && QFile::exists(m_package), packing.output.constData());

        const Run listing = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), m_package});
        QCOMPARE(listing.exitCode, 0);
        for (const QByteArray &line : listing.output.split('\n')) {
            // "-rwxr-xr-x root/root 123 2026-12-16 08:00 ./usr/bin/velmora-vpn"
            const QList<QByteArray> columns = line.simplified().split(' ');
            if (columns.size() >= 6)
                m_contents << QString::fromUtf8(columns.at(5));
        }
        m_root = m_folder.filePath(QStringLiteral("root"));
        QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("--extract"), m_package, m_root}).exitCode, 0);
    }

    void holdsTheWholeProduct_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *path :
             {"./usr/bin/velmora-vpn", "./usr/lib/velmora-vpn/libtest.so", "./usr/sbin/velmora-tunnel-service",
              "./lib/systemd/system/velmora-tunnel-service.service", "./etc/default/velmora-tunnel-service",
              "./usr/share/applications/velmora-vpn.desktop", "./usr/share/icons/hicolor/scalable/apps/velmora-vpn.svg",
              "./usr/share/doc/velmora-vpn/copyright", "./usr/share/doc/velmora-vpn/changelog.gz",
              "./usr/share/man/man1/velmora-vpn.1.gz", "./usr/share/man/man8/velmora-tunnel-service.8.gz"})
            QTest::newRow(path) << QString::fromLatin1(path);
    }

    void holdsTheWholeProduct()
    {
        QFETCH(QString, path);
        QVERIFY2(m_contents.contains(path), qPrintable(m_contents.join(u'\n')));
    }

    // The operators' tool, the stand-ins and the tests stay out.
    void holdsNothingElse()
    {
        for (const QString &path : std::as_const(m_contents)) {
            QVERIFY2(!path.contains(QStringLiteral("velmora-config")), qPrintable(path));
            QVERIFY2(!path.contains(QStringLiteral("standin")), qPrintable(path));
            QVERIFY2(!path.contains(QStringLiteral("tst_")), qPrintable(path));
            QVERIFY2(!path.startsWith(QStringLiteral("./usr/local")), qPrintable(path));
        }
    }

    void dependsOnWhatItNeeds_data()
    {
        QTest::addColumn<QByteArray>("package");
        // Named by hand: the tunnel's tools, the QML modules and plugins loaded at run time.
        for (const char *name : {"wireguard-go", "iproute2", "nftables", "qml6-module-qtquick-controls",
                                 "qt6-qpa-plugins", "init-system-helpers", "adduser"})
            QTest::newRow(name) << QByteArray(name);
        // Found by dpkg-shlibdeps in the programs.
        for (const char *name : {"libqt6quick6", "libqt6widgets6", "libssl3", "libc6"})
            QTest::newRow(name) << QByteArray(name);
    }

    void dependsOnWhatItNeeds()
    {
        QFETCH(QByteArray, package);
        const QByteArray depends = field(QStringLiteral("Depends"));
        const QList<QByteArray> names = depends.split(',');
        bool found = false;
        for (const QByteArray &entry : names)
            found = found || entry.trimmed().split(' ').first() == package;
        QVERIFY2(found, depends.constData());
    }

    // The unit starts the installed service for the group the package creates.
    void theServiceIsSetUpForTheGroup()
    {
        const QByteArray unit = unpacked(QStringLiteral("/lib/systemd/system/velmora-tunnel-service.service"));
        QVERIFY(unit.contains("exec /usr/sbin/velmora-tunnel-service --socket /run/velmora/tunnel.sock"));
        QVERIFY(unit.contains("EnvironmentFile=-/etc/default/velmora-tunnel-service"));
        QVERIFY(unit.contains("--allow-group"));
        QVERIFY(unpacked(QStringLiteral("/etc/default/velmora-tunnel-service"))
                    .contains("VELMORA_ALLOWED_GROUPS=\"velmora\""));

        const QString control = m_folder.filePath(QStringLiteral("control"));
        QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("--control"), m_package, control}).exitCode, 0);
        QFile postinst(control + QStringLiteral("/postinst"));
        QVERIFY(postinst.open(QIODevice::ReadOnly));
        const QByteArray script = postinst.readAll();
        QVERIFY(script.contains("addgroup --system velmora"));
        QVERIFY(script.contains("deb-systemd-helper enable \"$unit\""));
        QVERIFY(postinst.permissions() & QFile::ExeOwner);
        QFile conffiles(control + QStringLiteral("/conffiles"));
        QVERIFY(conffiles.open(QIODevice::ReadOnly));
        QVERIFY(conffiles.readAll().contains("/etc/default/velmora-tunnel-service"));
    }

    void theMenuEntryStartsTheProgram()
    {
        const QByteArray entry = unpacked(QStringLiteral("/usr/share/applications/velmora-vpn.desktop"));
        QVERIFY(entry.contains("\nExec=velmora-vpn\n"));
        QVERIFY(entry.contains("\nIcon=velmora-vpn\n"));
        QVERIFY(entry.contains("\nType=Application\n"));
    }

    void lintianFindsNoError()
    {
        const Run lintian = run(QStringLiteral("lintian"),
                                {QStringLiteral("--tag-display-limit"), QStringLiteral("0"), m_package});
        QVERIFY2(lintian.exitCode == 0, (lintian.output + lintian.errors).constData());
        for (const QByteArray &line : lintian.output.split('\n'))
            QVERIFY2(!line.startsWith("E: "), line.constData());
        if (!lintian.output.isEmpty())
            qInfo("lintian:\n%s", lintian.output.constData());
    }
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"

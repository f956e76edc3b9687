// The Debian package as scripts/package builds it from this build and a provider's operator
// profile: no package without a good profile, what it holds, what the program in it takes
// from the profile, what it depends on, what installing it does, and lintian's verdict.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "library_search_path.h"

namespace {
// What a finished program leaves behind. The output stays as raw bytes, so that the checks can
// search it for plain literals without decoding it.
struct Run {
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

const QString packageScript = QStringLiteral(VELMORA_SOURCE_DIR "/scripts/package");
// Packed as it stands by initTestCase(), and the starting point from which
// noPackageFromABadProfile() makes its broken copies.
const QString goodProfile = QStringLiteral(VELMORA_SOURCE_DIR "/tests/packaging/profile.json");

// Runs a program and collects its two output streams separately, which matters because the package
// script prints its result on one and its complaints on the other. The arguments go to the program
// directly, with no shell between, so paths and patterns need no quoting. A crash is reported as
// -1, a code that a normal exit does not give on Linux.
Run run(const QString &program, const QStringList &arguments, int timeoutMs = 240000,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}
}  // namespace

// initTestCase() builds and unpacks one package, and most tests then only read m_package,
// m_contents and m_root. If it fails, Qt Test runs none of the others. The tests that expect a
// refusal make their own attempts in another folder of m_folder, so the good package is left
// alone.
class TestPackage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_package;
    QStringList m_contents;  // paths as dpkg-deb lists them, "./usr/bin/velmora-vpn"
    QString m_root;          // the package unpacked

    // Reads one field of the package's control data. With a single name given, dpkg-deb prints the
    // bare value without the "Name:" in front.
    QByteArray field(const QString &name)
    {
        return run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), m_package, name}).output.trimmed();
    }

    // The path starts with "/" as on an installed system and is looked up below m_root. A file
    // that is missing or cannot be read gives empty bytes, so a contains() check on it fails like
    // one on wrong text.
    QByteArray unpacked(const QString &path)
    {
        QFile file(m_root + path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        const Run packing = run(packageScript,
                                {QStringLiteral("--profile"), goodProfile, QStringLiteral("--no-build"),
                                 QStringLiteral(VELMORA_BUILD_DIR), m_folder.filePath(QStringLiteral("out"))});
        // Shows the end of the log only, as a failing script reports its reason last.
        QVERIFY2(packing.exitCode == 0, packing.errors.right(4000).constData());
        // The script's standard output has to be the package's path and nothing more: one extra
        // line of progress there would make the name unusable in the checks that follow.
        m_package = QString::fromUtf8(packing.output.trimmed());
        QVERIFY2(m_package.endsWith(QStringLiteral(".deb")) && QFile::exists(m_package), packing.output.constData());

        const Run listing = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), m_package});
        QCOMPARE(listing.exitCode, 0);
        for (const QByteArray &line : listing.output.split('\n')) {
            // "-rwxr-xr-x root/root 123 2026-12-16 08:00 ./usr/bin/velmora-vpn"
            const QList<QByteArray> columns = line.simplified().split(' ');
            // The columns are mode, owner, size, date, time and path, so the path is at index 5.
            // simplified() first squeezes the padding that aligns the sizes. The empty piece after
            // the last newline has too few columns and is skipped. For a symbolic link the "->
            // target" part falls into later columns and is dropped.
            if (columns.size() >= 6)
                m_contents << QString::fromUtf8(columns.at(5));
        }
        m_root = m_folder.filePath(QStringLiteral("root"));
        // Unpacks the files only: no maintainer script runs and nothing is installed on this
        // machine, which is why postinst is examined as text further down.
        QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("--extract"), m_package, m_root}).exitCode, 0);
    }

    void noPackageWithoutAProfile()
    {
        const Run packing = run(packageScript,
                                {QStringLiteral("--no-build"), QStringLiteral(VELMORA_BUILD_DIR),
                                 m_folder.filePath(QStringLiteral("refused"))});
        QCOMPARE(packing.exitCode, 2);
        QVERIFY2(packing.errors.contains("no operator profile given (--profile FILE)"), packing.errors.constData());
        // The refusal must come before the output folder is made. noPackageFromABadProfile() names
        // the same folder but tolerates its existence, so this check relies on its place ahead of
        // that test; Qt Test runs the functions in the order they are declared.
        QVERIFY(!QDir(m_folder.filePath(QStringLiteral("refused"))).exists());
    }

    // Refused by the package script and by the operators' tool alike, with the reason.
    void noPackageFromABadProfile_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QByteArray>("reason");
        QFile file(goodProfile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Each row names one key and its bad value, and the rest of the profile stays good, so the
        // reason reported can only come from that one change. The bad lists are derived from the
        // good ones, so they follow the profile if it is edited.
        const QJsonObject good = QJsonDocument::fromJson(file.readAll()).object();
        QJsonArray mirrors = good.value(QStringLiteral("mirrors")).toArray();
        // The good profile has four mirrors; dropping one gives the "3 given, 4 needed" that the
        // last rows but one expects.
        mirrors.removeLast();
        QJsonArray plain = good.value(QStringLiteral("mirrors")).toArray();
        plain.replace(0, QStringLiteral("http://mirror1.provider.example/config.js"));
        // A null value stands for taking the key out altogether, which noPackageFromABadProfile()
        // does with remove().
        QTest::newRow("no key") << QStringLiteral("configPublicKey") << QJsonValue()
                                << QByteArray("configPublicKey: missing");
        QTest::newRow("an http mirror")
            << QStringLiteral("mirrors") << QJsonValue(plain)
            << QByteArray("mirrors[0]: \"http://mirror1.provider.example/config.js\" is not an HTTPS address");
        // Sixteen bytes in correct base64, so the text decodes and the length is what gets
        // refused.
        QTest::newRow("a key of 16 bytes")
            << QStringLiteral("configPublicKey") << QJsonValue(QString::fromLatin1(QByteArray(16, '\1').toBase64()))
            << QByteArray("an Ed25519 public key is 32 bytes, this one is 16");
        QTest::newRow("three mirrors") << QStringLiteral("mirrors") << QJsonValue(mirrors)
                                       << QByteArray("mirrors: 3 given, 4 needed");
        QTest::newRow("an empty pool") << QStringLiteral("probePool") << QJsonValue(QJsonArray())
                                       << QByteArray("probePool: 0 candidates, between 10 and 256 needed");
    }
    void noPackageFromABadProfile()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QByteArray, reason);
        QFile file(goodProfile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject profile = QJsonDocument::fromJson(file.readAll()).object();
        if (value.isNull())
            profile.remove(key);
        else
            profile.insert(key, value);
        const QString path = m_folder.filePath(QStringLiteral("bad-profile.json"));
        QFile bad(path);
        // The rows share one path, so the file must be emptied each time; otherwise a shorter
        // profile would keep the tail of the one before it.
        QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bad.write(QJsonDocument(profile).toJson());
        // Closed here so that the whole text is on disk before the script, a separate process,
        // reads it.
        bad.close();

        const QString out = m_folder.filePath(QStringLiteral("refused"));
        const Run packing = run(
            packageScript,
            {QStringLiteral("--profile"), path, QStringLiteral("--no-build"), QStringLiteral(VELMORA_BUILD_DIR), out});
        QVERIFY(packing.exitCode != 0);
        QVERIFY2(packing.errors.contains(reason), packing.errors.constData());
        QVERIFY2(packing.errors.contains("no package made"), packing.errors.constData());
        // Also holds when the folder was never made, since listing a missing folder gives nothing.
        // What counts is that no package was left there.
        QVERIFY(QDir(out).entryList({QStringLiteral("*.deb")}).isEmpty());

        // The operators' tool gets the same file and must give the same reason, so that an
        // operator can find the fault without building. Its exit code is pinned to 1, while the
        // script's only has to differ from 0.
        const Run check = run(QStringLiteral(VELMORA_CONFIG_PATH), {QStringLiteral("check-profile"), path});
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.errors.contains(reason), check.errors.constData());
    }

    // The program in the package takes the profile's values: read back from the program.
    void theProgramServesTheProfilesProvider()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The program needs a platform plugin even to print its settings; this one works on a
        // machine without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Settings in the tester's own environment could take the place of the profile's values
        // and hide a mistake in the package. keys() returns a separate list, so removing entries
        // inside the loop does not disturb it.
        for (const QString &variable : environment.keys()) {
            if (variable.startsWith(QStringLiteral("VELMORA_")))
                environment.remove(variable);
        }
        const QString program = m_root + QStringLiteral("/usr/bin/velmora-vpn");
        const Run version = run(program, {QStringLiteral("--version")}, 60000, environment);
        QCOMPARE(version.exitCode, 0);
        QVERIFY2(version.output.contains("(profile Packaging test provider)"), version.output.constData());
        const Run settings = run(program, {QStringLiteral("--show-settings")}, 60000, environment);
        QCOMPARE(settings.exitCode, 0);
        // Each text ends in a newline, so a value with something added at its end does not match.
        // The four mirrors must appear in one line, joined by commas and in the profile's order.
        for (const char *line :
             {"--account-host api.provider.example\n",
              "--mirrors https://mirror1.provider.example/config.js,https://mirror2.provider.example/"
              "config.js,https://mirror3.provider.example/config.js,https://mirror4.provider.example/"
              "config.js\n",
              "--config-public-key AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\n",
              "--mail-api https://mail.provider.example\n"})
            QVERIFY2(settings.output.contains(line), settings.output.constData());
        // The probe gets the profile's candidates through the pool file beside it.
        const QByteArray poolLine = "--probe-pool " + m_root.toUtf8() + "/usr/share/velmora-vpn/probe-pool\n";
        // The expected path begins with m_root, so the program has to find the pool from where it
        // lies itself. A fixed "/usr/share" path would work once installed but fail here.
        QVERIFY2(settings.output.contains(poolLine), settings.output.constData());
        QVERIFY(unpacked(QStringLiteral("/usr/share/velmora-vpn/probe-pool")).startsWith("198.51.100.1:51820\n"));
        // The output says only that this key is set, so the value is not shown to whoever reads
        // the settings.
        QVERIFY2(settings.output.contains("--cipher-key (set)\n"), settings.output.constData());
    }

    void holdsTheWholeProduct_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *path :
             {"./usr/bin/velmora-vpn", "./usr/share/velmora-vpn/profile.json", "./usr/share/velmora-vpn/probe-pool",
              "./usr/lib/velmora-vpn/libtest.so", "./usr/lib/velmora-vpn/libvelmora-tray.so",
              "./usr/sbin/velmora-tunnel-service", "./lib/systemd/system/velmora-tunnel-service.service",
              "./lib/systemd/system/velmora-tunnel-boot.service",
              "./lib/systemd/system/nftables.service.d/velmora-tunnel-service.conf",
              "./etc/default/velmora-tunnel-service", "./usr/share/applications/velmora-vpn.desktop",
              "./usr/share/metainfo/invalid.velmora.vpn.metainfo.xml",
              "./usr/share/icons/hicolor/scalable/apps/velmora-vpn.svg", "./usr/share/doc/velmora-vpn/copyright",
              "./usr/share/doc/velmora-vpn/changelog.gz", "./usr/share/man/man1/velmora-vpn.1.gz",
              "./usr/share/man/man8/velmora-tunnel-service.8.gz"})
            QTest::newRow(path) << QString::fromLatin1(path);
    }

    void holdsTheWholeProduct()
    {
        QFETCH(QString, path);
        // Compared as whole entries with the leading "./" that dpkg-deb prints. On failure the
        // full listing is shown, which tells a moved file from a missing one.
        QVERIFY2(m_contents.contains(path), qPrintable(m_contents.join(u'\n')));
    }

    // The operators' tool, the stand-ins and the tests stay out.
    void holdsNothingElse()
    {
        // Looks at names only, folders included. A new product file whose path contains one of
        // these words would be refused as well.
        for (const QString &path : std::as_const(m_contents)) {
            QVERIFY2(!path.contains(QStringLiteral("velmora-config")), qPrintable(path));
            QVERIFY2(!path.contains(QStringLiteral("standin")), qPrintable(path));
            QVERIFY2(!path.contains(QStringLiteral("tst_")), qPrintable(path));
            QVERIFY2(!path.startsWith(QStringLiteral("./usr/local")), qPrintable(path));
        }
    }

    // Installed, the programs and libraries still look only in fixed folders for what they
    // link, never in the one they are started from (tests/build checks the build's own files).
    void noPackedFileSearchesAnUnfixedFolder()
    {
        int checked = 0;
        QStringList unfixed;
        for (const QString &path : std::as_const(m_contents)) {
            const QString file = m_root + path.mid(1);  // "./usr/bin/…" → "<root>/usr/bin/…"
            // Folders, symbolic links and files that the loader does not load, such as icons and
            // manual pages, have no search path to look at.
            if (!QFileInfo(file).isFile() || QFileInfo(file).isSymLink() || !LibrarySearchPath::isLoadable(file))
                continue;
            ++checked;
            // Gathers the offending entries of every file before failing, so that one run names
            // them all.
            for (const QString &entry : LibrarySearchPath::unfixedEntries(file))
                unfixed << path + QStringLiteral(": ") + entry;
        }
        // Keeps the test from passing because nothing was looked at. Packing a further program or
        // library means raising this number, and naming the file in holdsTheWholeProduct_data().
        QCOMPARE(checked, 4);  // the program, the tunnel service, the probe and tray libraries
        QVERIFY2(unfixed.isEmpty(), qPrintable(unfixed.join(u'\n')));
    }

    void dependsOnWhatItNeeds_data()
    {
        QTest::addColumn<QByteArray>("package");
        // Named by hand: the tunnel's tools, the QML modules and plugins loaded at run time.
        for (const char *name :
             {"wireguard-go", "iproute2", "nftables", "qml6-module-qtquick-controls", "qml6-module-qtquick-dialogs",
              "qml6-module-qt-labs-folderlistmodel", "qt6-qpa-plugins", "init-system-helpers", "adduser"})
            QTest::newRow(name) << QByteArray(name);
        // Found by dpkg-shlibdeps in the programs.
        for (const char *name : {"libqt6quick6", "libqt6widgets6", "libssl3", "libc6"})
            QTest::newRow(name) << QByteArray(name);
    }

    void dependsOnWhatItNeeds()
    {
        QFETCH(QByteArray, package);
        const QByteArray depends = field(QStringLiteral("Depends"));
        // Entries are separated by commas, and the first word of each is the package's name:
        // "libc6 (>= N), adduser" gives "libc6" and "adduser". Whole names are compared, so
        // "libssl3" is not satisfied by a longer name that starts with it. In an entry with
        // alternatives, "a | b", only the first one counts.
        const QList<QByteArray> names = depends.split(',');
        bool found = false;
        for (const QByteArray &entry : names)
            found = found || entry.trimmed().split(' ').first() == package;
        QVERIFY2(found, depends.constData());
    }

    // A Secret Service for the sealing key and a font for the Chinese texts.
    void recommendsAKeystoreAndAChineseFont()
    {
        const QByteArray recommends = field(QStringLiteral("Recommends"));
        // The order within the alternatives is part of the check: when none is installed, apt
        // takes the first one.
        QVERIFY2(recommends.contains("gnome-keyring | kwalletmanager"), recommends.constData());
        QVERIFY2(recommends.contains("fonts-noto-cjk | fonts-wqy-microhei"), recommends.constData());
    }

    // The unit starts the installed service for the group the package creates.
    void theServiceIsSetUpForTheGroup()
    {
        const QByteArray unit = unpacked(QStringLiteral("/lib/systemd/system/velmora-tunnel-service.service"));
        QVERIFY(unit.contains("exec /usr/sbin/velmora-tunnel-service --socket /run/velmora/tunnel.sock"));
        // The "-" after the equals sign lets the unit start when the file is absent, so an
        // administrator may delete it.
        QVERIFY(unit.contains("EnvironmentFile=-/etc/default/velmora-tunnel-service"));
        QVERIFY(unit.contains("--allow-group"));
        QVERIFY(unpacked(QStringLiteral("/etc/default/velmora-tunnel-service"))
                    .contains("VELMORA_ALLOWED_GROUPS=\"velmora\""));

        const QString control = m_folder.filePath(QStringLiteral("control"));
        // The maintainer scripts and the conffiles list are not among the files that --extract
        // unpacks, so they are taken out into a folder of their own.
        QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("--control"), m_package, control}).exitCode, 0);
        QFile postinst(control + QStringLiteral("/postinst"));
        QVERIFY(postinst.open(QIODevice::ReadOnly));
        const QByteArray script = postinst.readAll();
        QVERIFY(script.contains("addgroup --system velmora"));
        // The loop variable is what the next check looks for, so the two together show that the
        // boot unit is enabled as well as the service.
        QVERIFY(script.contains("for each in \"$unit\" \"$boot_unit\""));
        QVERIFY(script.contains("deb-systemd-helper enable \"$each\""));
        // dpkg executes the script itself, so without this permission the installation would fail.
        QVERIFY(postinst.permissions() & QFile::ExeOwner);
        QFile conffiles(control + QStringLiteral("/conffiles"));
        QVERIFY(conffiles.open(QIODevice::ReadOnly));
        // Listed as a conffile, the settings file keeps an administrator's edits when the package
        // is upgraded.
        QVERIFY(conffiles.readAll().contains("/etc/default/velmora-tunnel-service"));
    }

    // At boot, before any network, the firewall as last wanted: a one-shot unit outside the
    // default dependencies, pulled in by sysinit.target, applying the intent and exiting.
    void theBootUnitRunsBeforeTheNetwork()
    {
        const QByteArray unit = unpacked(QStringLiteral("/lib/systemd/system/velmora-tunnel-boot.service"));
        // The newlines around a setting make it match as a whole line. By default systemd orders a
        // service after sysinit.target, which would contradict being wanted by that target, hence
        // DefaultDependencies=no. With the defaults gone, the shutdown.target ordering has to be
        // written out. network-pre.target is passive and takes part only if some unit wants it, so
        // the unit needs both Wants= and Before=.
        for (const char *line : {"\nDefaultDependencies=no\n", "\nBefore=network-pre.target shutdown.target\n",
                                 "\nWants=network-pre.target\n", "\nType=oneshot\n", "\nWantedBy=sysinit.target\n",
                                 "exec /usr/sbin/velmora-tunnel-service --apply-intent",
                                 "EnvironmentFile=-/etc/default/velmora-tunnel-service"})
            QVERIFY2(unit.contains(line), line);
    }

    // Both units start after Debian's ruleset loader: /etc/nftables.conf begins with `flush
    // ruleset`, which removes the table made before it (at boot both run before the network).
    void bothUnitsStartAfterTheRulesetLoader_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::newRow("the service") << QStringLiteral("velmora-tunnel-service.service");
        QTest::newRow("the boot unit") << QStringLiteral("velmora-tunnel-boot.service");
    }
    void bothUnitsStartAfterTheRulesetLoader()
    {
        QFETCH(QString, unit);
        QStringList after;
        // A unit may have several After= lines, and their values add up, so they are all
        // collected. "After=a.service b.service" loses its first six characters and is split into
        // two names, which are then compared whole.
        for (const QByteArray &line : unpacked(QStringLiteral("/lib/systemd/system/") + unit).split('\n')) {
            if (line.startsWith("After="))
                after << QString::fromUtf8(line.mid(6)).split(u' ', Qt::SkipEmptyParts);
        }
        QVERIFY2(after.contains(QStringLiteral("nftables.service")), qPrintable(after.join(u' ')));
    }

    // systemd's own checks of both units, as the package installs them: well formed, and
    // each rated "OK" (an exposure of at most 3.0 of 10) by `systemd-analyze security`.
    void theUnitsPassSystemdsChecks()
    {
        for (const char *name : {"velmora-tunnel-service.service", "velmora-tunnel-boot.service"}) {
            const QString unit = m_root + QStringLiteral("/lib/systemd/system/") + QLatin1String(name);
            // The manual pages are left out of the check because the unit's package is only
            // unpacked here, not installed.
            const Run verify = run(QStringLiteral("systemd-analyze"),
                                   {QStringLiteral("verify"), QStringLiteral("--man=no"), unit});
            // systemd-analyze can print a warning and still exit with 0, so its error output must
            // be empty too.
            QVERIFY2(verify.exitCode == 0 && verify.errors.trimmed().isEmpty(),
                     qPrintable(QLatin1String(name) + u' ' + QString::fromUtf8(verify.errors)));
            // The threshold is in tenths.
            const Run security = run(
                QStringLiteral("systemd-analyze"),
                {QStringLiteral("security"), QStringLiteral("--offline=yes"), QStringLiteral("--threshold=30"), unit});
            // Exceeding the threshold is reported through the exit code. The overall rating stands
            // at the end of a long table, so the tail is what gets shown.
            QVERIFY2(security.exitCode == 0,
                     qPrintable(QLatin1String(name) + u'\n' + QString::fromUtf8(security.output.right(600))));
        }
    }

    // scripts/try-package takes Debian's archive from the machine's apt sources (the
    // repository names none): the first enabled deb entry for bookworm.
    void tryingThePackageUsesTheMachinesArchive_data()
    {
        QTest::addColumn<QByteArray>("sources");  // a deb822 file
        QTest::addColumn<QByteArray>("list");     // a one-line file
        QTest::addColumn<QByteArray>("archive");
        // Put first in every row: "bookworm-security" begins with the right name but is another
        // suite, so matching by prefix would return the security address and fail.
        const QByteArray security = "Types: deb\nURIs: http://security.example/debian-security\n"
                                    "Suites: bookworm-security\nComponents: main\n\n";
        // The entry that should win has "deb" as its second type, a comment in its middle, two
        // addresses and two suites. The first address is expected, without the second, and the
        // disabled entry before it must be passed over.
        QTest::newRow("deb822, after a security suite and a disabled entry")
            << security
                + "Types: deb\nURIs: http://old.example/debian\nSuites: bookworm\nEnabled: no\n\n"
                  "Types: deb-src deb\n# a comment\nURIs: http://archive.example/debian http://second.example/\n"
                  "Suites: bookworm bookworm-updates\nComponents: main\n"
            << QByteArray() << QByteArray("http://archive.example/debian");
        // A commented line and a source-only line come first and must be skipped. The options in
        // brackets hold spaces, so the address is not simply the second word.
        QTest::newRow("one-line, with options")
            << security
            << QByteArray("# deb http://commented.example/debian bookworm main\n"
                          "deb-src http://source.example/debian bookworm main\n"
                          "deb [arch=amd64 signed-by=/k.gpg] http://line.example/debian bookworm main\n")
            << QByteArray("http://line.example/debian");
        // Finding nothing is no error to the script: tryingThePackageUsesTheMachinesArchive()
        // still expects exit code 0, with empty output.
        QTest::newRow("none for bookworm")
            << security << QByteArray("deb http://x.example/debian trixie main\n") << QByteArray();
    }

    void tryingThePackageUsesTheMachinesArchive()
    {
        QFETCH(QByteArray, sources);
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, archive);
        QTemporaryDir folder;
        const QString sourcesFile = folder.filePath(QStringLiteral("debian.sources"));
        const QString listFile = folder.filePath(QStringLiteral("other.list"));
        // The file object ends with each turn of the loop, which closes it and writes its text out
        // before the script is started.
        for (const auto &[path, text] : {std::pair{sourcesFile, sources}, std::pair{listFile, list}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        // Naming the files on the command line keeps the result independent of this machine's own
        // apt sources.
        const Run found = run(QStringLiteral(VELMORA_SOURCE_DIR "/scripts/try-package"),
                              {QStringLiteral("--archive-from"), sourcesFile, listFile});
        QCOMPARE(found.exitCode, 0);
        QCOMPARE(found.output.trimmed(), archive);
    }

    void theMenuEntryStartsTheProgram()
    {
        const QByteArray entry = unpacked(QStringLiteral("/usr/share/applications/velmora-vpn.desktop"));
        // A bare name, found through PATH, and complete up to the line's end, so no argument may
        // follow it.
        QVERIFY(entry.contains("\nExec=velmora-vpn\n"));
        QVERIFY(entry.contains("\nIcon=velmora-vpn\n"));
        QVERIFY(entry.contains("\nType=Application\n"));
    }

    // Software centres read both; their own validators find no fault (no network: the
    // screenshots' addresses are the profile's provider's).
    void softwareCentresUnderstandIt()
    {
        const QString metainfo = m_root + QStringLiteral("/usr/share/metainfo/invalid.velmora.vpn.metainfo.xml");
        const Run appstream = run(
            QStringLiteral("appstreamcli"),
            {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--explain"), metainfo});
        QVERIFY2(appstream.exitCode == 0, (appstream.output + appstream.errors).constData());
        const QByteArray text = unpacked(QStringLiteral("/usr/share/metainfo/invalid.velmora.vpn.metainfo.xml"));
        QVERIFY(text.contains("<url type=\"homepage\">https://www.provider.example</url>"));
        QVERIFY(
            text.contains("<image>https://www.provider.example/screenshots/vpn-connected-figures-light.png</image>"));
        // The version is put into the text when the test is compiled, so the metainfo must list a
        // release for the version being built.
        QVERIFY(text.contains("<release version=\"" VELMORA_VERSION "\""));
        // Each screenshot named is one of ours.
        for (const QByteArray &part : text.split('<')) {
            if (part.startsWith("image>"))
                QVERIFY2(QFile::exists(QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/")
                                       + QString::fromUtf8(part).section(u'/', -1)),
                         part.constData());
        }
        const Run desktop = run(QStringLiteral("desktop-file-validate"),
                                {m_root + QStringLiteral("/usr/share/applications/velmora-vpn.desktop")});
        // The validator may print a warning and still exit with 0, so silence is required as well.
        QVERIFY2(desktop.exitCode == 0 && desktop.output.isEmpty(), (desktop.output + desktop.errors).constData());
    }

    void lintianFindsNoErrorOrWarning()
    {
        // A limit of 0 turns off lintian's cap on how often it shows the same tag, so no finding
        // is hidden from the loop below.
        const Run lintian = run(QStringLiteral("lintian"),
                                {QStringLiteral("--tag-display-limit"), QStringLiteral("0"), m_package});
        QVERIFY2(lintian.exitCode == 0, (lintian.output + lintian.errors).constData());
        // By default lintian's exit code reflects errors, not warnings, so the warnings have to be
        // found by their "W: " at the start of a line.
        for (const QByteArray &line : lintian.output.split('\n'))
            QVERIFY2(!line.startsWith("E: ") && !line.startsWith("W: "), line.constData());
        // Milder remarks do not fail the test but are printed, so that they can be read in its
        // log.
        if (!lintian.output.isEmpty())
            qInfo("lintian:\n%s", lintian.output.constData());
    }
};

// No GUI application is needed in this process: the packaged program runs as a child with a
// platform of its own.
QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"

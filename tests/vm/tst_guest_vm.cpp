// The lab itself, what later tests of the real system build on: commands in the guest as
// root and as a user with their exit codes and output apart, any bytes copied in, a reboot,
// a guest killed and booted again on the same disk, qemu's own protocol, and a power-off.
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "guest_vm.h"
#include "lab_image.h"
#include "lab_network.h"
#include "verify_no_error.h"
#include "vm_prerequisites.h"

using namespace std::chrono_literals;

namespace {
// Each boot, wait, reboot or power-off gets the whole limit afresh, so initTestCase may spend it
// twice: once until the agent answers and again until the system is up.
constexpr auto bootLimit = 600s;
constexpr auto commandLimit = 120s;
}  // namespace

// Qt Test runs the slots in the order they are declared, and they share one guest: the user made
// in initTestCase, the marker file and the running state carry over from slot to slot. The
// power-off therefore has to stay last.
class TestGuestVm : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // Declared before the guest on purpose: members are destroyed in reverse order, so the guest
    // goes first, then the network whose tap it was given, then the folder.
    LabNetwork m_network;
    // Null until initTestCase has the image and the network; story() and guestFile() dereference
    // it unchecked, so neither may be called earlier.
    std::unique_ptr<GuestVm> m_guest;
    QElapsedTimer m_clock;

    QString story(const GuestRun &run) const { return run.describe() + u'\n' + m_guest->consoleTail(2000); }

    // What the guest's file holds, or why it could not be read.
    QByteArray guestFile(const QString &path)
    {
        // The path goes between single quotes: spaces are fine, a single quote in it would end the
        // quoting.
        const GuestRun read = m_guest->run(QStringLiteral("cat '%1'").arg(path), commandLimit);
        // A failed read returns the story in place of the contents, so the caller's QCOMPARE fails
        // and prints the reason.
        return read.succeeded() ? read.out : story(read).toUtf8();
    }

private slots:
    void initTestCase()
    {
        REQUIRE_VM_PREREQUISITES();
        const LabImage image = prepareLabImage(m_folder.filePath(QStringLiteral("package")));
        VERIFY_NO_ERROR(image.error);
        VERIFY_NO_ERROR(m_network.start());
        m_guest = std::make_unique<GuestVm>(
            GuestVm::Options{.imageFolder = image.folder, .netns = m_network.netns(), .tap = m_network.tap()});
        // Not restarted between the two messages below, so both times count from just before the
        // boot.
        m_clock.start();
        VERIFY_NO_ERROR(m_guest->boot(bootLimit));
        qInfo("the agent answered %lld s after qemu started", m_clock.elapsed() / 1000);
        VERIFY_NO_ERROR(m_guest->waitForSystem(bootLimit));
        qInfo("the system was up after %lld s", m_clock.elapsed() / 1000);
        const GuestRun user = m_guest->run(QStringLiteral("useradd --create-home carol"), commandLimit);
        QVERIFY2(user.succeeded(), qPrintable(story(user)));
    }

    void init() { m_clock.restart(); }
    void cleanup() { qInfo("took %lld s", m_clock.elapsed() / 1000); }

    void runsScriptsAsRootAndAsAUser_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        // The user column left empty means root, for whom `id -u` prints 0.
        QTest::newRow("root: exit code, output and errors apart")
            << QString() << QStringLiteral("id -u; echo problem >&2; exit 7") << 7 << QByteArray("0\n")
            << QByteArray("problem\n");
        // `cat` ends at once with code 0 only if its input is at end of file; an input left open
        // would hold it until the command limit.
        QTest::newRow("root: nothing to read on standard input")
            << QString() << QStringLiteral("cat") << 0 << QByteArray() << QByteArray();
        // printf repeats its format for each argument, giving `it's|` and then `a "b"|`; the line
        // feed that ends the output comes from `echo`, which runs only if the script's own line
        // break survives the trip.
        QTest::newRow("root: quotes and a line feed in the script")
            << QString() << QStringLiteral("printf '%s|' \"it's\" 'a \"b\"'\necho") << 0
            << QByteArray("it's|a \"b\"|\n") << QByteArray();
        QTest::newRow("a user: a login shell of theirs")
            << QStringLiteral("carol") << QStringLiteral("id -un; echo \"$HOME\"; pwd") << 0
            << QByteArray("carol\n/home/carol\n/home/carol\n") << QByteArray();
        QTest::newRow("a user: not allowed what root is")
            << QStringLiteral("carol") << QStringLiteral("cat /etc/shadow >/dev/null 2>&1") << 1 << QByteArray()
            << QByteArray();
    }

    void runsScriptsAsRootAndAsAUser()
    {
        QFETCH(QString, user);
        QFETCH(QString, script);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        const GuestRun run = user.isEmpty() ? m_guest->run(script, commandLimit)
                                            : m_guest->runAs(user, script, commandLimit);
        // Only the error text is checked here, not succeeded(), because some rows expect a
        // non-zero exit code.
        QVERIFY2(run.error.isEmpty(), qPrintable(story(run)));
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out, out);
        QCOMPARE(run.err, err);
    }

    void copiesAnyBytesIn()
    {
        // Left uninitialised because the next line overwrites all of it: 2097152 bytes are exactly
        // 524288 four-byte numbers, with no remainder.
        QByteArray bytes(2 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        for (int value = 0; value < 256; ++value)
            bytes[value] = char(value);  // a line feed and a zero among them, at the start
        const QString path = QStringLiteral("/root/a folder/a file");
        const GuestRun written = m_guest->write(path, bytes, 0640, commandLimit);
        QVERIFY2(written.succeeded(), qPrintable(story(written)));
        const GuestRun check = m_guest->run(
            QStringLiteral("sha256sum < '%1' | cut -d' ' -f1; stat -c %a '%1'").arg(path), commandLimit);
        // `stat` prints the mode in octal without a leading zero, so 0640 reads back as 640.
        QCOMPARE(QString::fromUtf8(check.out),
                 QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())
                     + QStringLiteral("\n640\n"));
    }

    void drawsAPictureAfterAnUnmappedPage()
    {
        // Qt's software rasteriser, as the program's window uses it offscreen, on a picture
        // whose pixels begin right after an unmapped page (see lab_picture_probe.cpp): the
        // processor the lab emulates must not fault where a real one reads nothing.
        const QString probe = QStringLiteral("/usr/local/bin/lab-picture-probe");
        // Mode 0755 lets carol, who does not own the file, execute it.
        const GuestRun copied = m_guest->copyIn(QStringLiteral(VELMORA_LAB_PICTURE_PROBE), probe, 0755, commandLimit);
        QVERIFY2(copied.succeeded(), qPrintable(story(copied)));
        const GuestRun drawn = m_guest->runAs(QStringLiteral("carol"), probe, commandLimit);
        QVERIFY2(drawn.succeeded() && drawn.out == "drawn\n", qPrintable(story(drawn)));
    }

    void aRebootKeepsTheDisk()
    {
        const QByteArray before = m_guest->bootId();
        QVERIFY(m_guest->run(QStringLiteral("echo before-reboot >/root/marker"), commandLimit).succeeded());
        VERIFY_NO_ERROR(m_guest->reboot(bootLimit));
        // Without a changed boot id, a reboot that never happened would pass too, as the marker
        // would simply still be there.
        QVERIFY(m_guest->bootId() != before);
        QCOMPARE(guestFile(QStringLiteral("/root/marker")), QByteArray("before-reboot\n"));
    }

    void aKilledGuestBootsAgainOnTheSameDisk()
    {
        // What reached the disk before the power cut is there afterwards.
        QVERIFY(m_guest->run(QStringLiteral("echo before-kill >/root/marker && sync"), commandLimit).succeeded());
        m_guest->kill();
        QVERIFY(!m_guest->isRunning());
        VERIFY_NO_ERROR(m_guest->boot(bootLimit));
        QCOMPARE(guestFile(QStringLiteral("/root/marker")), QByteArray("before-kill\n"));
        QString error;
        // Asked after the second boot, so the protocol has to work with the new qemu process, not
        // just the killed one.
        const QJsonObject status = m_guest->qmp().execute(QStringLiteral("query-status"), {}, QDeadlineTimer(10s),
                                                          &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(status.value(QStringLiteral("status")).toString(), QStringLiteral("running"));
    }

    void powersOff()
    {
        VERIFY_NO_ERROR(m_guest->powerOff(bootLimit));
        QVERIFY(!m_guest->isRunning());
    }
};

QTEST_GUILESS_MAIN(TestGuestVm)
#include "tst_guest_vm.moc"

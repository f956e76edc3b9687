// The remote configuration walk of HomeLogic's start-up, against real HTTPS mirrors on
// loopback, the real cipher, a real preference store (with a keyring) and the debug log.
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "app_locale.h"
#include "base/app_settings.h"
#include "config_envelope.h"
#include "config_signature.h"
#include "custom_interceptor.h"
#include "debug_log_reader.h"
#include "encrypt_util.h"
#include "fake_tunnel_service.h"
#include "home_logic.h"
#include "http/http_client.h"
#include "mirror_set.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "test_certificates.h"
#include "test_http_client.h"

namespace {

// Goes into the wg member of the document as its private key, so one search tells whether a
// configuration reached a place. The log checks must not find it, and the stored configuration
// must still hold it after the endpoint has been rewritten.
const QString secretMarker = QStringLiteral("PRIVATE-KEY-4f1d0c");
// The default versionName of the test documents, so a document taken unchanged gives the status
// "Already the latest version".
const QString runningVersion = QStringLiteral(VELMORA_VERSION);
const QByteArray textType = "text/plain; charset=utf-8";

// Every member is a text, versionCode and the website list included, because the walk refuses a
// member that is a number. The broken documents of the tests are this one with a single member
// changed, so that member is the only reason to refuse them.
QJsonObject document(const QString &versionName = runningVersion)
{
    // The list is serialised on its own and put in as a text, so the document carries JSON inside
    // a JSON string, and the preference store is expected to receive that inner text as it stands.
    const QJsonArray websites{QJsonObject{{"name", "A"}, {"desc", "first"}, {"url", "https://a.example"}}};
    return {
        {"versionCode", "7"},
        {"versionName", versionName},
        {"wg", QStringLiteral("[Interface]\nPrivateKey = %1\n[Peer]\nEndpoint = 203.0.113.1:51820").arg(secretMarker)},
        {"notifications", "first notice\nsecond notice"},
        {"website", QString::fromUtf8(QJsonDocument(websites).toJson(QJsonDocument::Compact))},
    };
}

// The signature covers bytes, not members. QJsonObject keeps its keys sorted and the compact form
// adds no spaces, so equal objects give equal bytes whatever order their members were inserted in.
QByteArray plain(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The default key is read from the settings at each call. Several tests encrypt the same document
// twice, once to serve it and once to sign it or search the log for it, which works only because
// equal text and key give equal ciphertext.
QByteArray encrypted(const QByteArray &plainText, const QString &key = AppSettings::instance().cipherKey())
{
    return EncryptUtils::aesEncrypt(QString::fromUtf8(plainText), key).toLatin1();
}

QByteArray encrypted(const QJsonObject &object)
{
    return encrypted(plain(object));
}

// The operators' signing key of this run, and another that is not theirs.
const ConfigSignature::KeyPair operatorsKey = ConfigSignature::generate().value();
const ConfigSignature::KeyPair strangersKey = ConfigSignature::generate().value();

// The fractional envelope is made by searching for this number in the envelope's text. If it
// changes, the replacement in signatureFor must change too, or it finds nothing and the envelope
// stays genuine.
constexpr qint64 usualSequence = 10;

// The signed envelope served beside `served`, valid for a day unless told otherwise.
QByteArray signatureOf(const QByteArray &served, qint64 sequence = usualSequence,
                       const ConfigSignature::KeyPair &key = operatorsKey,
                       const QDateTime &expires = QDateTime::currentDateTimeUtc().addDays(1))
{
    // The envelope is made over the bytes as served, so for an encrypted document it covers the
    // ciphertext. Signing the plain text instead would give a signature that does not match the
    // body.
    return ConfigEnvelope::make(key.privatePem, served, sequence, expires).value();
}

// An envelope signed by the operators that differs from a genuine one in its first line.
QByteArray envelopeWithLine(const QByteArray &line)
{
    // An envelope is one line of content, a newline, the signature of that line without its
    // newline, and a final newline. Signing the altered line anew keeps the signature right, so a
    // refusal can only come from what the line says.
    return line + '\n' + ConfigSignature::sign(operatorsKey.privatePem, line).value() + '\n';
}

struct Served {
    QByteArray document;
    QByteArray signature;
};

// What `velmora-config make --sign` writes: the document and its signature.
Served madeByTheTool(const QByteArray &plainText)
{
    // The folder with the key and the signature is deleted when this function returns, so both
    // results are handed back as bytes and not as paths.
    QTemporaryDir folder;
    const QString keyFile = folder.filePath(QStringLiteral("operators.key"));
    const QString signatureFile = folder.filePath(QStringLiteral("index.js.sig"));
    QFile key(keyFile);
    // A short write counts as a failure as well, since a truncated key would otherwise show up
    // later as a puzzling error of the tool. The file is readable by its owner alone before the
    // tool is started.
    if (!key.open(QIODevice::WriteOnly) || key.write(operatorsKey.privatePem) != operatorsKey.privatePem.size()
        || !key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        qFatal("cannot write the signing key");
    // Closing flushes the buffered key to disk. The tool is another process and could otherwise
    // find an empty file.
    key.close();
    QProcess tool;
    tool.start(
        QStringLiteral(VELMORA_CONFIG_PATH),
        {QStringLiteral("make"), QStringLiteral("--sign"), keyFile, QStringLiteral("--signature-out"), signatureFile});
    tool.write(plainText);
    // Closing the channel gives the tool its end of input. Without it a tool that reads to the end
    // would wait until the 30 seconds below have run out.
    tool.closeWriteChannel();
    // The wait also fails when the tool could not be started at all, for example because the built
    // path is wrong.
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        qFatal("velmora-config make failed: %s", tool.readAllStandardError().constData());
    QFile signature(signatureFile);
    if (!signature.open(QIODevice::ReadOnly))
        qFatal("velmora-config make wrote no signature");
    // The document is the tool's whole standard output, taken byte for byte, because the signature
    // file covers exactly those bytes.
    return {tool.readAllStandardOutput(), signature.readAll()};
}

// One mirror of a walk, by what it serves. Beside each body is a signature of it under the
// operators' key, unless the kind says otherwise.
enum class Mirror {
    Good,
    // Nothing answers at this address, so the mirror never records a request, yet it keeps its
    // place in the numbering: the one after it is still /m2.
    Refused,
    Status500,
    Html,
    WrongKey,
    PlainJsonText,
    // The same body and a genuine signature as PlainJsonText. Only the content type differs, so
    // this kind shows that the type alone is enough for a refusal.
    ServedAsJson,
    VersionCodeNumber,
    NotAnObject,
    OverOneMebibyte,
    MadeByTool,
    Unsigned,
    SignedByAStranger,
    SignatureOfAnotherDocument,
    SignatureNotBase64,
    PlainJsonUnsigned,
    BareSignatureWithoutEnvelope,
    Expired,
    EnvelopeForAnotherPurpose,
    EnvelopeWithAFractionalSequence,
};

// The body a mirror of that kind serves.
QByteArray bodyOf(Mirror kind)
{
    // Only VersionCodeNumber uses this copy; it differs from the usual document in having the
    // number 7 where the text "7" belongs.
    QJsonObject numberVersion = document();
    numberVersion["versionCode"] = 7;
    switch (kind) {
    case Mirror::Html:
        return "<html>" + plain(document()) + "</html>";
    case Mirror::WrongKey:
        // The signature beside this body is genuine, since it covers the ciphertext. The mirror
        // must therefore fail at decryption or at reading what comes out of it.
        return encrypted(plain(document()), "0123456789abcdef");
    case Mirror::PlainJsonText:
    // These three serve the same bytes and are told apart elsewhere: by the content type in
    // addMirror and by the missing signature in signatureFor.
    case Mirror::ServedAsJson:
    case Mirror::PlainJsonUnsigned:
        return plain(document());
    case Mirror::VersionCodeNumber:
        return encrypted(numberVersion);
    case Mirror::NotAnObject:
        // Well-formed JSON, rightly encrypted and signed, whose top level is an array. It gets
        // past every earlier check and fails only because it has no members to look up.
        return encrypted(QByteArray("[\"wg\"]"));
    case Mirror::OverOneMebibyte: {
        // A valid document, padded with spaces past the limit.
        QByteArray padded = plain(document());
        // This adds 1048576 spaces to a document that already has some length, so the total is
        // above the limit in any case. White space after the closing brace is legal JSON, which
        // leaves the size as the only fault.
        padded.append(QByteArray(1024 * 1024, ' '));
        return encrypted(padded);
    }
    case Mirror::SignatureOfAnotherDocument:  // a new document beside an old genuine signature
        // The other versionName changes the ciphertext, so the signature of the usual document
        // made in signatureFor no longer fits this body.
        return encrypted(document(QStringLiteral("0.0.1")));
    default:
        // Status500 ends up here too. Its body is not served, but the signature placed beside the
        // error is made from it.
        return encrypted(document());
    }
}

// The signature served beside the body; empty: none.
QByteArray signatureFor(Mirror kind, const QByteArray &body)
{
    switch (kind) {
    case Mirror::Unsigned:
    case Mirror::PlainJsonUnsigned:
        // An empty result makes addMirror skip the signature, so the mirror has none to offer,
        // which differs from offering an empty one.
        return {};
    case Mirror::SignedByAStranger:
        return signatureOf(body, usualSequence, strangersKey);
    case Mirror::SignatureOfAnotherDocument:
        return signatureOf(encrypted(document()));
    case Mirror::SignatureNotBase64:
        return "not a signature\n";
    case Mirror::BareSignatureWithoutEnvelope:  // what older tools wrote: replayable forever
        return ConfigSignature::sign(operatorsKey.privatePem, body).value() + '\n';
    case Mirror::Expired:
        // The moment lies one second back when the envelope is made, so it has expired before the
        // walk can ask for it, however fast the test runs.
        return signatureOf(body, usualSequence, operatorsKey, QDateTime::currentDateTimeUtc().addSecs(-1));
    case Mirror::EnvelopeForAnotherPurpose:
    case Mirror::EnvelopeWithAFractionalSequence: {
        // Only the content line is kept. The old signature is dropped because it would not match
        // the altered line.
        const QByteArray genuine = signatureOf(body).split('\n').first();
        // Each variant changes one thing: the purpose text, or the sequence from 10 to 10.5. The
        // replacements rely on the exact spelling inside the envelope; if they found nothing, the
        // mirror would serve a valid envelope and its rows would fail.
        return envelopeWithLine(kind == Mirror::EnvelopeForAnotherPurpose
                                    ? QByteArray(genuine).replace("remote configuration", "software update")
                                    : QByteArray(genuine).replace("\"sequence\":10", "\"sequence\":10.5"));
    }
    default:
        return signatureOf(body);
    }
}

void addMirror(MirrorSet &mirrors, Mirror kind)
{
    if (kind == Mirror::Refused)
        return mirrors.addRefused();
    // The tool encrypts and signs by itself, so this kind bypasses bodyOf and signatureFor and
    // checks that the tool's output is accepted by the application unaltered.
    if (kind == Mirror::MadeByTool) {
        const Served served = madeByTheTool(plain(document()));
        mirrors.add(200, textType, served.document);
        return mirrors.addSignature(served.signature);
    }
    const QByteArray body = bodyOf(kind);
    const int status = kind == Mirror::Status500 ? 500 : 200;
    const QByteArray type = kind == Mirror::Html ? "text/html"
        : kind == Mirror::ServedAsJson           ? "application/json"
                                                 : textType;
    mirrors.add(status, type, kind == Mirror::Status500 ? QByteArray("internal error") : body);
    const QByteArray signature = signatureFor(kind, body);
    // A signature belongs to the mirror added just before it, so it must follow its own add and
    // precede the next one.
    if (!signature.isEmpty())
        mirrors.addSignature(signature);
}

}  // namespace

using MirrorKinds = QList<Mirror>;
// Test data columns need a type known to Qt's meta type system; with Mirror declared, a list of
// them can be used as one. The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Mirror)

class TestRemoteConfiguration : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeTunnelService> m_tunnel;
    std::unique_ptr<MirrorSet> m_mirrors;
    std::unique_ptr<HomeLogic> m_home;
    // The argument of remoteConfigurationFinished, kept by startUp for the test: true when a
    // document was taken.
    bool m_loaded = false;
    // The log's length when the test function began. The log goes on growing over the whole run,
    // so without this offset a check could be met by a line of an earlier row.
    qsizetype m_logStart = 0;

    // What this test function wrote to the debug log.
    QString logOfThisTest() { return debugLogText().mid(m_logStart); }

    PreferenceStore *store() { return PreferenceStore::instance(); }

    // Runs HomeLogic's start-up against the mirrors and waits until the walk has ended.
    void startUp(const MirrorKinds &kinds)
    {
        // These mirrors come after any the test has added itself. Tests that need their own
        // documents add them first and call this with an empty list.
        for (Mirror kind : kinds)
            addMirror(*m_mirrors, kind);
        // The addresses are joined once all mirrors exist, and before HomeLogic is created and
        // started, so that the walk finds the full list in the settings.
        AppSettings::instance().set(AppSettings::Key::Mirrors, m_mirrors->urls().join(u','));
        m_home = std::make_unique<HomeLogic>(nullptr);
        // The spy must exist before initConfig runs, because the walk may end while that call is
        // still being waited for and the signal would be missed.
        QSignalSpy finished(m_home.get(), &HomeLogic::remoteConfigurationFinished);
        QCoro::waitFor(m_home->initConfig());
        // The walk may outlast initConfig, so the event loop is kept running until the signal
        // arrives, for at most 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
        QCOMPARE(finished.size(), 1);
        m_loaded = finished.first().first().toBool();
    }

    // The three values differ from everything in the test documents, so a later read shows whether
    // each key was kept or replaced.
    void storePreviousRun()
    {
        store()->writeText(PrefKey::configKey, QStringLiteral("previous wg"));
        store()->writeText(PrefKey::notificationKey, QStringLiteral("previous notice"));
        store()->writeText(PrefKey::websiteKey, QStringLiteral("[]"));
    }

    // A failed comparison in such a helper returns from the helper only. The test is marked as
    // failed, but its function carries on with the next statement.
    void verifyPreviousRunKept()
    {
        QCOMPARE(store()->readText(PrefKey::configKey), QStringLiteral("previous wg"));
        QCOMPARE(store()->readText(PrefKey::notificationKey), QStringLiteral("previous notice"));
        QCOMPARE(store()->readText(PrefKey::websiteKey), QStringLiteral("[]"));
    }

    // Compares with a freshly built default document, so it suits only those walks in which the
    // mirror used served that one.
    void verifyDocumentStored()
    {
        const QJsonObject expected = document();
        QCOMPARE(store()->readText(PrefKey::configKey), expected["wg"].toString());
        QCOMPARE(store()->readText(PrefKey::notificationKey), expected["notifications"].toString());
        QCOMPARE(store()->readText(PrefKey::websiteKey), expected["website"].toString());
    }

    // The document's contents never reach the log: not the key, not the ciphertext.
    void verifyLogHoldsNoDocument()
    {
        const QString log = logOfThisTest();
        QVERIFY(!log.contains(secretMarker));
        // The start of the ciphertext is enough to notice a body logged whole or cut short. It
        // works because encrypting the same document again gives the same text.
        QVERIFY(!log.contains(QString::fromLatin1(encrypted(document()).left(24))));
        QVERIFY(!log.contains(QStringLiteral("second notice")));
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("velmora-remote-config-test"));
        // The tests compare English texts such as "Already the latest version", so the language
        // must not depend on the machine they run on.
        AppSettings::instance().set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        AppLocale::instance()->install();
        installTestHttpClient(this, true);
        // The store is one instance shared by all tests, opened here because init already removes
        // keys from it. What a test stores stays there until the next init.
        QCoro::waitFor(store()->open());
    }

    // Runs before each row of a data table as well, so every row begins with new mirrors, a new
    // tunnel service and no stored configuration.
    void init()
    {
        m_tunnel = std::make_unique<FakeTunnelService>();
        AppSettings::instance().set(AppSettings::Key::TunnelSocket, m_tunnel->socketPath());
        m_mirrors = std::make_unique<MirrorSet>();
        // Set anew each time because one test replaces the key with a wrong or an empty one, which
        // would make every later walk fail.
        AppSettings::instance().set(AppSettings::Key::ConfigPublicKey, operatorsKey.publicKey);
        // The stored sequence matters most here: if 10 were left over from an earlier row, the
        // mirrors offering 6, 8 and 7 would all be refused as too old.
        for (const QString &key : {PrefKey::configKey, PrefKey::notificationKey, PrefKey::websiteKey,
                                   PrefKey::currentNode, PrefKey::configSequence})
            store()->remove(key);
        m_logStart = debugLogText().size();
    }

    void cleanup()
    {
        // HomeLogic goes first, while the tunnel service and the mirrors it may still be talking
        // to exist.
        m_home.reset();
        m_tunnel.reset();
        m_mirrors.reset();
    }

    // Every mirror is asked; among documents of one sequence the earlier mirror's is taken.
    void theFirstUsableOfTheNewestDocumentsIsTaken_data()
    {
        QTest::addColumn<MirrorKinds>("mirrors");
        QTest::addColumn<QStringList>("requested");  // refused mirrors see no request
        QTest::addColumn<int>("failedBefore");       // mirrors that failed before the one used
        using M = Mirror;
        // The first document is good and all four carry sequence 10, yet all four paths are
        // expected: a newer document could stand on any mirror, so the walk does not stop at the
        // first success.
        QTest::newRow("first good") << MirrorKinds{M::Good, M::Good, M::Good, M::Good}
                                    << QStringList{"/m1", "/m2", "/m3", "/m4"} << 0;
        QTest::newRow("first refused, second good")
            << MirrorKinds{M::Refused, M::Good, M::Good, M::Good} << QStringList{"/m2", "/m3", "/m4"} << 1;
        QTest::newRow("status 500 then good") << MirrorKinds{M::Status500, M::Good} << QStringList{"/m1", "/m2"} << 1;
        QTest::newRow("not a document then good") << MirrorKinds{M::Html, M::Good} << QStringList{"/m1", "/m2"} << 1;
        QTest::newRow("wrong key then good") << MirrorKinds{M::WrongKey, M::Good} << QStringList{"/m1", "/m2"} << 1;
        QTest::newRow("served as JSON then good")
            << MirrorKinds{M::ServedAsJson, M::Good} << QStringList{"/m1", "/m2"} << 1;
        QTest::newRow("versionCode a number then good")
            << MirrorKinds{M::VersionCodeNumber, M::Good} << QStringList{"/m1", "/m2"} << 1;
        QTest::newRow("not an object then good")
            << MirrorKinds{M::NotAnObject, M::Good} << QStringList{"/m1", "/m2"} << 1;
        QTest::newRow("over 1 MiB then good")
            << MirrorKinds{M::OverOneMebibyte, M::Good} << QStringList{"/m1", "/m2"} << 1;
        // Encryption is not required, a valid signature is. The count is 0 because the plain
        // document of the first mirror is itself the one taken; its unsigned twin further down is
        // refused.
        QTest::newRow("signed unencrypted plain JSON text is accepted")
            << MirrorKinds{M::PlainJsonText, M::Good} << QStringList{"/m1", "/m2"} << 0;
        QTest::newRow("made by velmora-config make") << MirrorKinds{M::MadeByTool} << QStringList{"/m1"} << 0;
        // Whoever serves a mirror's content cannot choose the document.
        QTest::newRow("unsigned then good") << MirrorKinds{M::Unsigned, M::Good} << QStringList{"/m1", "/m2"} << 1;
        QTest::newRow("signed by another key then good")
            << MirrorKinds{M::SignedByAStranger, M::Good} << QStringList{"/m1", "/m2"} << 1;
        QTest::newRow("a genuine signature of another document then good")
            << MirrorKinds{M::SignatureOfAnotherDocument, M::Good} << QStringList{"/m1", "/m2"} << 1;
        QTest::newRow("signature not Base64 then good")
            << MirrorKinds{M::SignatureNotBase64, M::Good} << QStringList{"/m1", "/m2"} << 1;
        QTest::newRow("unsigned plain JSON then good")
            << MirrorKinds{M::PlainJsonUnsigned, M::Good} << QStringList{"/m1", "/m2"} << 1;
        // Only a signed envelope says how new a document is and until when it may be used.
        QTest::newRow("a bare signature without envelope then good")
            << MirrorKinds{M::BareSignatureWithoutEnvelope, M::Good} << QStringList{"/m1", "/m2"} << 1;
        QTest::newRow("expired then good") << MirrorKinds{M::Expired, M::Good} << QStringList{"/m1", "/m2"} << 1;
        QTest::newRow("an envelope for another purpose then good")
            << MirrorKinds{M::EnvelopeForAnotherPurpose, M::Good} << QStringList{"/m1", "/m2"} << 1;
        QTest::newRow("a fractional sequence then good")
            << MirrorKinds{M::EnvelopeWithAFractionalSequence, M::Good} << QStringList{"/m1", "/m2"} << 1;
    }

    void theFirstUsableOfTheNewestDocumentsIsTaken()
    {
        QFETCH(MirrorKinds, mirrors);
        QFETCH(QStringList, requested);
        QFETCH(int, failedBefore);
        // With older values in place, the later comparison proves that the walk replaced them and
        // did not merely fill empty keys.
        storePreviousRun();
        startUp(mirrors);
        QVERIFY(m_loaded);
        QCOMPARE(m_mirrors->requestedPaths(), requested);
        verifyDocumentStored();
        QCOMPARE(m_home->updateStatus(), QStringLiteral("Already the latest version"));
        const QString log = logOfThisTest();
        // Mirrors are numbered from 1 in the log. With one failure among four, the lines expected
        // are "mirror 1 of 4 failed" and "loaded from mirror 2 of 4".
        for (int i = 1; i <= failedBefore; ++i)
            QVERIFY(log.contains(
                QStringLiteral("remote configuration: mirror %1 of %2 failed: ").arg(i).arg(mirrors.size())));
        QVERIFY(log.contains(QStringLiteral("remote configuration: loaded from mirror %1 of %2")
                                 .arg(failedBefore + 1)
                                 .arg(mirrors.size())));
        verifyLogHoldsNoDocument();
    }

    void whenEveryMirrorFailsNothingChanges_data()
    {
        QTest::addColumn<MirrorKinds>("mirrors");
        QTest::addColumn<QStringList>("requested");
        using M = Mirror;
        // Each row needs exactly four mirrors, since the test looks for the failures of mirrors 1
        // to 4 of 4.
        QTest::newRow("four failing in four ways")
            << MirrorKinds{M::Status500, M::Html, M::WrongKey, M::OverOneMebibyte}
            << QStringList{"/m1", "/m2", "/m3", "/m4"};
        QTest::newRow("all refused") << MirrorKinds{M::Refused, M::Refused, M::Refused, M::Refused} << QStringList{};
        QTest::newRow("none signed by the operators")
            << MirrorKinds{M::Unsigned, M::SignedByAStranger, M::SignatureOfAnotherDocument, M::PlainJsonUnsigned}
            << QStringList{"/m1", "/m2", "/m3", "/m4"};
        QTest::newRow("none in a valid envelope")
            << MirrorKinds{M::BareSignatureWithoutEnvelope, M::Expired, M::EnvelopeForAnotherPurpose,
                           M::EnvelopeWithAFractionalSequence}
            << QStringList{"/m1", "/m2", "/m3", "/m4"};
    }

    void whenEveryMirrorFailsNothingChanges()
    {
        QFETCH(MirrorKinds, mirrors);
        QFETCH(QStringList, requested);
        storePreviousRun();
        store()->writeText(PrefKey::currentNode, QStringLiteral("192.0.2.7:443#3"));
        startUp(mirrors);
        QVERIFY(!m_loaded);
        QCOMPARE(m_mirrors->requestedPaths(), requested);
        verifyPreviousRunKept();
        // The status stays empty because without a document there is no version name to compare
        // with.
        QCOMPARE(m_home->updateStatus(), QString());
        QCOMPARE(m_home->currentNode(), QString());  // not restored without a document
        const QString log = logOfThisTest();
        for (int i = 1; i <= 4; ++i)
            QVERIFY(log.contains(QStringLiteral("remote configuration: mirror %1 of 4 failed: ").arg(i)));
        QVERIFY(log.contains(QStringLiteral("remote configuration: no mirror delivered a usable document")));
        verifyLogHoldsNoDocument();
    }

    // Members are stored as they pass, in the order wg, notifications, website.
    void aBadMemberLeavesTheEarlierOnesStored_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<bool>("missing");  // else a number
        QTest::addColumn<QStringList>("replaced");
        const QStringList none;
        // The website is stored last, so wg and notifications have already been replaced when it
        // fails. A bad wg, the first of the three, leaves everything as it was.
        QTest::newRow("website missing") << "website" << true
                                         << QStringList{PrefKey::configKey, PrefKey::notificationKey};
        QTest::newRow("website a number")
            << "website" << false << QStringList{PrefKey::configKey, PrefKey::notificationKey};
        QTest::newRow("notifications missing") << "notifications" << true << QStringList{PrefKey::configKey};
        QTest::newRow("wg a number") << "wg" << false << none;
        // Nothing is replaced here, which shows that versionName is checked before the first
        // member is stored.
        QTest::newRow("versionName missing") << "versionName" << true << none;
    }

    void aBadMemberLeavesTheEarlierOnesStored()
    {
        QFETCH(QString, member);
        QFETCH(bool, missing);
        QFETCH(QStringList, replaced);
        QJsonObject broken = document();
        if (missing)
            broken.remove(member);
        else
            broken[member] = 12;
        m_mirrors->add(200, textType, encrypted(broken));
        // The envelope is valid for the broken document, so the signature check passes and the
        // refusal comes from the member itself.
        m_mirrors->addSignature(signatureOf(encrypted(broken)));
        // The second mirror fails without storing anything. A good one would overwrite all three
        // keys and hide what the first had left behind.
        m_mirrors->add(500, textType, "internal error");
        storePreviousRun();
        startUp({});
        QVERIFY(!m_loaded);
        QCOMPARE(m_mirrors->requestedPaths(), (QStringList{"/m1", "/m2"}));  // the next one was tried
        const QHash<QString, QString> previous{{PrefKey::configKey, "previous wg"},
                                               {PrefKey::notificationKey, "previous notice"},
                                               {PrefKey::websiteKey, "[]"}};
        // For a missing member this holds an empty text, but it is never compared, because such a
        // member is not in the replaced list.
        const QHash<QString, QString> fromDocument{{PrefKey::configKey, broken["wg"].toString()},
                                                   {PrefKey::notificationKey, broken["notifications"].toString()},
                                                   {PrefKey::websiteKey, broken["website"].toString()}};
        for (const QString &key : {PrefKey::configKey, PrefKey::notificationKey, PrefKey::websiteKey})
            QCOMPARE(store()->readText(key), replaced.contains(key) ? fromDocument[key] : previous[key]);
        QCOMPARE(m_home->updateStatus(), QString());
        // The placeholder is left open here and filled with the member's name below, giving for
        // example: the member "wg" is not a text.
        const QString reason = missing ? QStringLiteral("the member \"%1\" is missing")
                                       : QStringLiteral("the member \"%1\" is not a text");
        QVERIFY(logOfThisTest().contains(QStringLiteral("mirror 1 of 2 failed: ") + reason.arg(member)));
    }

    void theUpdateStatusComparesNamesExactly_data()
    {
        QTest::addColumn<QString>("versionName");
        QTest::addColumn<QString>("status");
        QTest::newRow("same") << runningVersion << "Already the latest version";
        // The names are compared as texts and not ordered as versions, so any difference counts as
        // new, even a lower number or a single trailing space.
        QTest::newRow("older still counts as new") << "0.9.9"
                                                   << "There is a new version";
        QTest::newRow("newer") << "99.0.0"
                               << "There is a new version";
        QTest::newRow("trailing space differs") << runningVersion + u' ' << "There is a new version";
    }

    void theUpdateStatusComparesNamesExactly()
    {
        QFETCH(QString, versionName);
        QFETCH(QString, status);
        m_mirrors->add(200, textType, encrypted(document(versionName)));
        m_mirrors->addSignature(signatureOf(encrypted(document(versionName))));
        startUp({});
        QVERIFY(m_loaded);
        // The version shown remains that of the running program, whatever name the document
        // carries.
        QCOMPARE(m_home->version(), runningVersion);
        QCOMPARE(m_home->updateStatus(), status);
    }

    // The signature is fetched only for a body that arrived, and checked before anything
    // is stored; without the operators' key set no document is taken.
    void theSignatureIsCheckedBeforeAnythingIsStored_data()
    {
        QTest::addColumn<QString>("publicKey");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("reason");
        QTest::newRow("the operators' key") << operatorsKey.publicKey << true << QString();
        QTest::newRow("another key") << strangersKey.publicKey << false << "the signature does not match the document";
        QTest::newRow("no key set") << QString() << false << "no public key for the configuration's signature is set";
        // Eight Base64 characters stand for at most six bytes, so this key is refused for its
        // length before any signature can be checked with it.
        QTest::newRow("a key that is no key")
            << QStringLiteral("c2hvcnQ=") << false << "the configured public key is not 32 bytes in Base64";
    }

    void theSignatureIsCheckedBeforeAnythingIsStored()
    {
        QFETCH(QString, publicKey);
        QFETCH(bool, loaded);
        QFETCH(QString, reason);
        // Replaces the operators' key that init has set, and has to happen before startUp creates
        // HomeLogic.
        AppSettings::instance().set(AppSettings::Key::ConfigPublicKey, publicKey);
        storePreviousRun();
        startUp({Mirror::Good});
        QCOMPARE(m_loaded, loaded);
        // The signature is requested once in every row, even when no usable key is set, so a bad
        // key does not shorten the exchange with the mirror.
        QCOMPARE(m_mirrors->requestedSignaturePaths(), QStringList{"/m1.sig"});
        if (loaded) {
            verifyDocumentStored();
            return;
        }
        verifyPreviousRunKept();
        QVERIFY(logOfThisTest().contains(QStringLiteral("mirror 1 of 1 failed: ") + reason));
        verifyLogHoldsNoDocument();
    }

    // A genuine but older document (a mirror replaying one, or left behind) never replaces
    // a newer one: documents older than the one taken before are refused, and of those
    // offered the newest is taken, wherever its mirror stands.
    void noOlderDocumentReplacesANewerOne_data()
    {
        QTest::addColumn<int>("taken");             // the sequence taken before; 0: none
        QTest::addColumn<QList<int>>("sequences");  // one mirror each; negative: expired
        QTest::addColumn<int>("loadedFrom");        // 1-based; 0: none
        QTest::addColumn<QString>("refusal");       // in the log
        QTest::newRow("the newest of several, not the first") << 0 << QList<int>{6, 8, 7} << 2 << QString();
        QTest::newRow("older than the one taken before")
            << 9 << QList<int>{3} << 0 << "sequence 3 is older than the configuration in use (9)";
        // Sequence 3 is below 9 and refused; the second mirror's 9 equals the one in use and is
        // taken. Only a smaller number counts as older, so the current document can be loaded
        // again at each start.
        QTest::newRow("an old one first, the current one second")
            << 9 << QList<int>{3, 9} << 2 << "mirror 1 of 2 failed: sequence 3 is older";
        QTest::newRow("the one taken before, again") << 9 << QList<int>{9} << 1 << QString();
        // Sequence 12 would win by number, but its envelope has expired, so 5 from the second
        // mirror is taken.
        QTest::newRow("the newest has expired") << 0 << QList<int>{-12, 5} << 2 << "the signature expired at";
    }

    void noOlderDocumentReplacesANewerOne()
    {
        QFETCH(int, taken);
        QFETCH(QList<int>, sequences);
        QFETCH(int, loadedFrom);
        QFETCH(QString, refusal);
        // Gives each document a text of its own, so the stored notice tells which mirror's
        // document was taken.
        const auto noticeOf = [](int sequence) { return QStringLiteral("notice of sequence %1").arg(sequence); };
        for (int sequence : sequences) {
            QJsonObject published = document();
            published["notifications"] = noticeOf(qAbs(sequence));
            const QByteArray body = encrypted(published);
            // The sign of the number only selects the expiry, a minute ago or an hour ahead. The
            // envelope and the notice use the absolute value, so -12 is published as an expired
            // sequence 12.
            const QDateTime expires = QDateTime::currentDateTimeUtc().addSecs(sequence < 0 ? -60 : 3600);
            m_mirrors->add(200, textType, body);
            m_mirrors->addSignature(signatureOf(body, qAbs(sequence), operatorsKey, expires));
        }
        storePreviousRun();
        if (taken)
            store()->writeText(PrefKey::configSequence, QString::number(taken));
        startUp({});
        QCOMPARE(m_loaded, loadedFrom > 0);
        if (loadedFrom) {
            // loadedFrom counts from 1 and the list from 0: in the row 6, 8, 7 the value 2 picks
            // 8.
            const int sequence = sequences[loadedFrom - 1];
            QCOMPARE(store()->readText(PrefKey::notificationKey), noticeOf(sequence));
            // The sequence of the document taken is stored too, and becomes the lower bound for
            // the next start.
            QCOMPARE(store()->readText(PrefKey::configSequence), QString::number(sequence));
            QVERIFY(logOfThisTest().contains(
                QStringLiteral("loaded from mirror %1 of %2").arg(loadedFrom).arg(sequences.size())));
        } else {
            verifyPreviousRunKept();
            // A refused document must not move the stored sequence either: after the offer of 3 it
            // still reads 9.
            QCOMPARE(store()->readText(PrefKey::configSequence), QString::number(taken));
        }
        // On failure the log of this test is printed, since it names the reason each mirror was
        // refused.
        QVERIFY2(logOfThisTest().contains(refusal), qPrintable(logOfThisTest()));
    }

    void theChosenServerIsRestoredAndApplied()
    {
        store()->writeText(PrefKey::currentNode, QStringLiteral("192.0.2.7:443#3"));
        startUp({Mirror::Good});
        QVERIFY(m_loaded);
        QCOMPARE(m_home->currentNode(), QStringLiteral("192.0.2.7:443#3"));
        QTRY_VERIFY(store()->readText(PrefKey::configKey).endsWith(u"\n[Peer]\nEndpoint = 192.0.2.7:443"));
        // Only the endpoint may change, so the private key from the document has to survive the
        // rewrite.
        QVERIFY(store()->readText(PrefKey::configKey).contains(secretMarker));
    }
};

// The test class is defined in this source file and not in a header, so the code moc generates for
// it has to be included below, after the class.
QTEST_MAIN(TestRemoteConfiguration)
#include "tst_remote_configuration.moc"

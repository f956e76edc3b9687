/*
 * Runs command line tools to turn a client configuration into a signed document, serves document
 * and signature over HTTPS from a socket in another network namespace, and installs a profile that
 * points there. The order in start() matters: the document is signed before it is served, and the
 * profile comes last because it carries the server's origin and the public key. The first failure
 * ends start() with an error text. The files handed from tool to tool lie in a temporary folder
 * that goes away with the object.
 */
#include "lab_provider.h"

#include "test_certificates.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {
// start() and documentRequests() both count from 1 to this number, so the paths served and the
// paths counted stay the same, /m1 to /m4.
constexpr int mirrorCount = 4;

struct Output {
    bool ok = false;
    QByteArray out;
    QByteArray err;
};

Output runTool(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    // Gives the tool its end of input, also when there is none to send; one that reads to the end
    // would otherwise wait until the time limit.
    process.closeWriteChannel();
    // At most 60 seconds. This is false too when the program could not be started, so a missing
    // tool gives a result that is not ok.
    const bool finished = process.waitForFinished(60000);
    return {finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The server made with this thread inside the namespace: its listening socket stays there.
std::unique_ptr<HttpsTestServer> serverInside(const QString &netns, const QString &address)
{
    // Opened before the switch because it is the way back. setns() moves only the calling thread,
    // and a socket keeps the namespace it was created in, so the server can be used after the
    // return.
    const int own = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = ::open(qPrintable(QStringLiteral("/run/netns/") + netns), O_RDONLY | O_CLOEXEC);
    std::unique_ptr<HttpsTestServer> server;
    if (own >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0) {
        server = std::make_unique<HttpsTestServer>(QHostAddress(address));
        // Going on in the wrong namespace would put every later socket of this thread there, so
        // the process ends instead.
        if (::setns(own, CLONE_NEWNET) != 0)
            qFatal("LabProvider: cannot return to the test's own network namespace");
    }
    for (const int fd : {own, target})
        if (fd >= 0)
            ::close(fd);
    // Null when a namespace could not be opened or entered; start() turns that into its error.
    return server;
}
}  // namespace

LabProvider::~LabProvider() = default;

QString LabProvider::caFile() const
{
    return TestCertificates::shared().caFile();
}

QString LabProvider::start(const QString &netns, const QString &address, const QString &clientConfig,
                           const QStringList &probePool)
{
    const QString config = m_folder.filePath(QStringLiteral("wg-client.conf"));
    const QString key = m_folder.filePath(QStringLiteral("signing.key"));
    const QString signature = m_folder.filePath(QStringLiteral("index.js.sig"));
    if (!writeFile(config, clientConfig.toUtf8()))
        return QStringLiteral("cannot write %1").arg(config);
    const Output plain = runTool(QStringLiteral(VELMORA_STANDINS_PROGRAM),
                                 {QStringLiteral("mirrors-document"), QStringLiteral("--wg-config"), config});
    // The key file is what the document is signed with below; what keygen prints goes into the
    // profile as the public key.
    const Output publicKey = runTool(QStringLiteral(VELMORA_CONFIG_PROGRAM), {QStringLiteral("keygen"), key});
    if (!plain.ok || !publicKey.ok)
        return QStringLiteral("the configuration document could not be made: ") + plain.err + publicKey.err;
    const Output document = runTool(
        QStringLiteral(VELMORA_CONFIG_PROGRAM),
        {QStringLiteral("make"), QStringLiteral("--sign"), key, QStringLiteral("--signature-out"), signature},
        plain.out);
    // Opening the file also checks that the tool wrote a signature, before any server is started.
    QFile signatureFile(signature);
    if (!document.ok || !signatureFile.open(QIODevice::ReadOnly))
        return QStringLiteral("the configuration document could not be signed: ") + document.err;

    m_server = serverInside(netns, address);
    if (!m_server)
        return QStringLiteral("the provider's server could not listen in %1").arg(netns);
    const QByteArray signatureBytes = signatureFile.readAll();
    QJsonArray mirrors;
    for (int n = 1; n <= mirrorCount; ++n) {
        const QString path = QStringLiteral("/m%1").arg(n);
        m_server->routeFixed(path, 200, "application/javascript", document.out);
        m_server->routeFixed(path + QStringLiteral(".sig"), 200, "text/plain", signatureBytes);
        mirrors << m_server->origin() + path;
    }

    // Services the tests here do not use point at the same server, which answers 404 there.
    const QJsonObject profile{
        {QStringLiteral("name"), QStringLiteral("Velmora lab provider")},
        {QStringLiteral("accountHost"), m_server->authority()},
        {QStringLiteral("mirrors"), mirrors},
        {QStringLiteral("configPublicKey"), QString::fromLatin1(publicKey.out.trimmed())},
        {QStringLiteral("mailApi"), m_server->origin()},
        {QStringLiteral("geoipOrigin"), m_server->origin()},
        {QStringLiteral("officialSite"), m_server->origin()},
        {QStringLiteral("probePool"), QJsonArray::fromStringList(probePool)},
    };
    const QString profileFile = m_folder.filePath(QStringLiteral("profile.json"));
    if (!writeFile(profileFile, QJsonDocument(profile).toJson()))
        return QStringLiteral("cannot write %1").arg(profileFile);
    const Output installed = runTool(QStringLiteral(VELMORA_CONFIG_PROGRAM),
                                     {QStringLiteral("install-profile"), profileFile, profileFolder()});
    if (!installed.ok)
        return QStringLiteral("the lab's profile is refused: ") + installed.err;
    return {};
}

int LabProvider::documentRequests() const
{
    // Sums the requests for the document's paths and leaves out the .sig ones: two for /m1 and one
    // for /m3 give 3. Before start() has made a server the sum is 0.
    int requests = 0;
    for (int n = 1; n <= mirrorCount; ++n)
        requests += int(m_server ? m_server->requestsTo(QStringLiteral("/m%1").arg(n)).size() : 0);
    return requests;
}

// standin-mirrors: the remote-configuration mirrors of the local stand-in stack.
//   standin-mirrors sample-document --wg-config FILE
//       prints a plain configuration document (for `velmora-config make`) carrying the
//       stand-in WireGuard peer's client configuration, a few notifications and websites
//   standin-mirrors serve --document FILE --ca-out FILE
//       serves FILE (what `velmora-config make` wrote) over HTTPS on loopback behind three
//       mirrors that fail in different ways, copies the test CA to --ca-out and prints the
//       four mirror addresses, comma-separated, on one line; runs until terminated
#include "https_test_server.h"
#include "refusing_port.h"
#include "test_certificates.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int quitPipe[2];

// Terminating quits the event loop, so the test CA's temporary folder is removed. The
// handler only writes to a pipe, which is safe in a signal handler.
void quitOnTermination(QCoreApplication &application)
{
    if (::pipe(quitPipe) != 0)
        qFatal("standin-mirrors: cannot make a pipe");
    auto *notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
    for (int signal : {SIGTERM, SIGINT})
        std::signal(signal, [](int) { (void)!::write(quitPipe[1], "q", 1); });
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("standin-mirrors: cannot read %s", qPrintable(path));
    return file.readAll();
}

QJsonObject website(const char *name, const char *desc, const char *url)
{
    return {{"name", QString::fromUtf8(name)}, {"desc", QString::fromUtf8(desc)}, {"url", QString::fromUtf8(url)}};
}

int printSampleDocument(const QString &wgConfigPath)
{
    // The peer's configuration ends in its "Endpoint = " line, which the program rewrites
    // for the chosen server; a final line feed would make that line empty.
    const QString wg = QString::fromUtf8(readFile(wgConfigPath)).trimmed();
    const QJsonArray websites{
        website("Debian", "The universal operating system", "https://www.debian.org"),
        website("Wikipedia", "The free encyclopedia", "https://www.wikipedia.org"),
        website("Qt", "Cross-platform application framework", "https://www.qt.io"),
    };
    const QJsonObject document{
        {"versionCode", "100"},
        {"versionName", "1.0.1"},
        {"wg", wg},
        {"notifications", QStringLiteral("Welcome to Velmora VPN.\nThis is the local stand-in stack: "
                                         "the server runs in a network namespace on this machine.")},
        {"website", QString::fromUtf8(QJsonDocument(websites).toJson(QJsonDocument::Compact))},
    };
    const QByteArray json = QJsonDocument(document).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return 0;
}

int serve(const QString &documentPath, const QString &caOut)
{
    const QByteArray document = readFile(documentPath);
    QFile::remove(caOut);
    if (!QFile::copy(TestCertificates::shared().caFile(), caOut))
        qFatal("standin-mirrors: cannot write %s", qPrintable(caOut));

    auto *server = new HttpsTestServer(qApp);
    const QString refused = QStringLiteral("https://127.0.0.1:%1").arg(refusingLoopbackPort());
    const QString broken = QStringLiteral("/velmora-vpn/templates/raw/branch/main/js/index.js");
    const QString notADocument = QStringLiteral("/velmora-vpn/templates/js/index.js");
    const QString good = QStringLiteral("/gh/velmora-vpn/templates@main/js/index.js");
    server->routeFixed(broken, 500, "text/plain", "internal error");
    server->routeFixed(notADocument, 200, "text/html", "<html><body>Repository not found</body></html>");
    server->routeFixed(good, 200, "application/javascript", document);

    const QStringList mirrors{refused + QStringLiteral("/velmora-vpn/templates/raw/main/js/index.js"),
                              server->origin() + broken, server->origin() + notADocument,
                              server->origin() + good};
    std::printf("%s\n", qPrintable(mirrors.join(u',')));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    quitOnTermination(application);

    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("sample-document or serve"));
    parser.addOption({QStringLiteral("wg-config"), QStringLiteral("WireGuard client configuration"), QStringLiteral("file")});
    parser.addOption({QStringLiteral("document"), QStringLiteral("encrypted document to serve"), QStringLiteral("file")});
    parser.addOption({QStringLiteral("ca-out"), QStringLiteral("where to copy the test CA"), QStringLiteral("file")});
    parser.process(application);
    const QString command = parser.positionalArguments().value(0);
    if (command == u"sample-document" && parser.isSet(QStringLiteral("wg-config")))
        return printSampleDocument(parser.value(QStringLiteral("wg-config")));
    if (command == u"serve" && parser.isSet(QStringLiteral("document")) && parser.isSet(QStringLiteral("ca-out")))
        return serve(parser.value(QStringLiteral("document")), parser.value(QStringLiteral("ca-out")));
    std::fputs("usage: standin-mirrors sample-document --wg-config FILE\n"
               "       standin-mirrors serve --document FILE --ca-out FILE\n", stderr);
    return 1;
}

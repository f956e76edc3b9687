// The remote-configuration mirrors of the local stand-in stack:
//   mirrors-document --wg-config FILE
//       prints a plain configuration document (for `velmora-config make`) carrying the
//       stand-in WireGuard peer's client configuration, a few notifications and websites
//   mirrors --document FILE --signature FILE --ca-out FILE
//       serves the document and its signature (what `velmora-config make --sign` wrote,
//       the signature beside the document at its path + ".sig") over HTTPS on loopback
//       behind three mirrors that fail in different ways, copies the test CA to --ca-out
//       and prints the four mirror addresses, comma-separated, on one line; runs until
//       terminated
#include "mirrors_commands.h"

#include "mirror_set.h"
#include "remote_document.h"
#include "test_certificates.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("velmora-standins: cannot read %s", qPrintable(path));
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
    RemoteDocument document;
    document.versionCode = QStringLiteral("100");
    document.versionName = QStringLiteral("1.0.1");
    document.wg = wg;
    document.notifications = QStringLiteral("Welcome to Velmora VPN.\nThis is the local stand-in stack: "
                                            "the server runs in a network namespace on this machine.");
    document.website = QString::fromUtf8(QJsonDocument(websites).toJson(QJsonDocument::Compact));
    const QByteArray json = document.toJson() + '\n';
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return 0;
}

int serve(const QString &documentPath, const QString &signaturePath, const QString &caOut)
{
    const QByteArray document = readFile(documentPath);
    const QByteArray signature = readFile(signaturePath);
    QFile::remove(caOut);
    if (!QFile::copy(TestCertificates::shared().caFile(), caOut))
        qFatal("velmora-standins: cannot write %s", qPrintable(caOut));

    // The paths are those of the real mirrors' hosts, so the debug log reads as in use.
    MirrorSet mirrors;
    mirrors.addRefused(QStringLiteral("/velmora-vpn/templates/raw/main/js/index.js"));
    mirrors.add(500, "text/plain", "internal error",
                QStringLiteral("/velmora-vpn/templates/raw/branch/main/js/index.js"));
    mirrors.add(200, "text/html", "<html><body>Repository not found</body></html>",
                QStringLiteral("/velmora-vpn/templates/js/index.js"));
    mirrors.add(200, "application/javascript", document, QStringLiteral("/gh/velmora-vpn/templates@main/js/index.js"));
    mirrors.addSignature(signature);
    std::printf("%s\n", qPrintable(mirrors.urls().join(u',')));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

}  // namespace

QList<StandinCommand> mirrorsCommands()
{
    return {
        {QStringLiteral("mirrors-document"),
         QStringLiteral("--wg-config FILE"),
         [](const QHash<QString, QString> &options) {
             return printSampleDocument(options[QStringLiteral("wg-config")]);
         },
         {QStringLiteral("wg-config")}},
        {QStringLiteral("mirrors"),
         QStringLiteral("--document FILE --signature FILE --ca-out FILE"),
         [](const QHash<QString, QString> &options) {
             return serve(options[QStringLiteral("document")], options[QStringLiteral("signature")],
                          options[QStringLiteral("ca-out")]);
         },
         {QStringLiteral("document"), QStringLiteral("signature"), QStringLiteral("ca-out")}},
    };
}

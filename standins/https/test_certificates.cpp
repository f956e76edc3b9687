/*
 * Makes a test CA and a server certificate with the openssl command and loads the server's part
 * into Qt objects. The first call of shared() runs the whole chain: choose the folder, make the
 * files unless a shared set is there, then read them. Later calls return the same object. A
 * failure to run openssl or to read or parse a needed file ends the process through qFatal.
 */
#include "test_certificates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Runs in folder, so the bare file names in the arguments refer to files there.
void runOpenssl(const QString &folder, const QStringList &arguments)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        qFatal("test certificates: the openssl command is missing; run scripts/install-deps");
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(openssl, arguments);
    // Also catches an openssl that could not start, since waitForFinished then returns false.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        qFatal("test certificates: openssl %s failed: %s", qPrintable(arguments.join(u' ')),
               process.readAllStandardError().constData());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("test certificates: cannot read %s", qPrintable(path));
    return file.readAll();
}

// Makes the CA and the server certificate in folder.
void makeCertificates(const QString &folder)
{
    // With -nodes the keys are written unencrypted, so openssl asks for no passphrase and QSslKey
    // needs none.
    const QStringList ecKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The order matters: the self-signed CA and the server's signing request must both exist
    // before the last step signs one with the other.
    runOpenssl(folder,
               QStringList{"req", "-x509"} + ecKey
                   + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Velmora Test CA",
                                 "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                 "keyUsage=critical,keyCertSign,cRLSign"});
    runOpenssl(folder,
               QStringList{"req"} + ecKey
                   + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"});
    QFile extensions(folder + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        qFatal("test certificates: cannot write the extension file");
    // Clients compare the address they connect to with these names, so a server on a further
    // address needs an entry here.
    extensions.write("subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost,IP:10.77.210.100\n"
                     "basicConstraints=CA:FALSE\n"
                     "keyUsage=critical,digitalSignature\n"
                     "extendedKeyUsage=serverAuth\n");
    // Closing writes the buffered text out before openssl, a separate process, reads the file.
    extensions.close();
    runOpenssl(folder,
               {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days",
                "2", "-extfile", "server.ext", "-out", "server.pem"});
}

// The folder named by VELMORA_STANDIN_CERTS, shared by the stack's servers: the first
// process makes the certificates beside it and renames the finished folder into place, so
// a later one finds a complete set or none. Without the variable, a folder of this process
// alone, removed at exit.
QString certificateFolder()
{
    const QString shared = qEnvironmentVariable("VELMORA_STANDIN_CERTS");
    if (shared.isEmpty()) {
        // Static, because a plain local would delete the folder on return, before the constructor
        // reads the files.
        static QTemporaryDir folder;
        makeCertificates(folder.path());
        return folder.path();
    }
    if (!QFileInfo::exists(shared + QStringLiteral("/server.pem"))) {
        QTemporaryDir making(shared + QStringLiteral(".making-XXXXXX"));
        // Removal is done by hand below, and only when the rename fails.
        making.setAutoRemove(false);
        makeCertificates(making.path());
        if (!QDir().rename(making.path(), shared))
            making.remove();  // another process was first: its set is used
    }
    return shared;
}

}  // namespace

const TestCertificates &TestCertificates::shared()
{
    static const TestCertificates certificates;
    return certificates;
}

TestCertificates::TestCertificates()
{
    const QString folder = certificateFolder();
    m_caFile = folder + QStringLiteral("/ca.pem");
    m_certificate = QSslCertificate(readFile(folder + QStringLiteral("/server.pem")), QSsl::Pem);
    // The key type must match the one makeCertificates asks for; another algorithm there needs a
    // change here.
    m_key = QSslKey(readFile(folder + QStringLiteral("/server.key")), QSsl::Ec, QSsl::Pem);
    if (m_certificate.isNull() || m_key.isNull())
        qFatal("test certificates: Qt cannot load the server certificate or key");
}

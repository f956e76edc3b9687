// velmora-config: encrypt, decrypt and random texts with the program's AES text cipher.
//   velmora-config encrypt [--key K]   standard input -> Base64 ciphertext on standard output
//   velmora-config decrypt [--key K]   Base64 ciphertext on standard input -> plain text
//   velmora-config random N            N random letters and digits
//   velmora-config make [--key K] --sign KEY --signature-out FILE [--sequence N] [--valid-days D]
//                                      a remote-configuration document (plain JSON) on
//                                      standard input -> the text a mirror serves, and its
//                                      signed envelope (served beside it, + ".sig") in FILE:
//                                      sequence N (default: the time in seconds since 1970,
//                                      so that each publication is newer), valid D days
//                                      (default 30; programs refuse it afterwards)
//   velmora-config keygen FILE         a new Ed25519 signing key: the private key into FILE
//                                      (made 0600, never overwritten), the public key (the
//                                      program's VELMORA_CONFIG_PUBLIC_KEY) on standard output
//   velmora-config public-key FILE     the public key of the private key in FILE
//   velmora-config profile-skeleton    an operator profile to fill in, on standard output
//   velmora-config check-profile FILE  checks an operator profile: what is missing or wrong
//   velmora-config install-profile FILE DIR
//                                      a checked profile into DIR as the package holds it:
//                                      profile.json and the probe's pool file probe-pool
// Without --key the cipher's default key setting is used (VELMORA_CIPHER_KEY overrides it).

#include "base/app_settings.h"
#include "base/operator_profile.h"
#include "config_envelope.h"
#include "config_signature.h"
#include "encrypt_util.h"
#include "remote_document.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringConverter>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int success = 0;
constexpr int failure = 1;

int usage()
{
    std::fputs("usage: velmora-config encrypt [--key K]\n"
               "       velmora-config decrypt [--key K]\n"
               "       velmora-config random N\n"
               "       velmora-config make [--key K] --sign KEY --signature-out FILE [--sequence N]\n"
               "                           [--valid-days D]\n"
               "       velmora-config keygen FILE\n"
               "       velmora-config public-key FILE\n"
               "       velmora-config profile-skeleton\n"
               "       velmora-config check-profile FILE\n"
               "       velmora-config install-profile FILE DIR\n",
               stderr);
    return failure;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "velmora-config: %s\n", qPrintable(message));
    return failure;
}

QByteArray readStandardInput()
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return {};
    return input.readAll();
}

void writeStandardOutput(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Reads "--key K" or "--key=K" from the remaining arguments; nullopt means the default key.
std::optional<QString> keyOption(const QStringList &arguments, bool *valid)
{
    *valid = true;
    if (arguments.isEmpty())
        return std::nullopt;
    if (arguments.size() == 1 && arguments[0].startsWith(QLatin1String("--key=")))
        return arguments[0].mid(6);
    if (arguments.size() == 2 && arguments[0] == QLatin1String("--key"))
        return arguments[1];
    *valid = false;
    return std::nullopt;
}

int encrypt(const QString &key)
{
    // The input's bytes are encrypted as they are, so `openssl enc` gives the same result.
    const auto outcome = EncryptUtils::encryptBytes(readStandardInput(), key.toUtf8());
    if (!outcome.ok())
        return fail(QStringLiteral("cannot encrypt: ") + EncryptUtils::describe(outcome.failure));
    writeStandardOutput(outcome.bytes.toBase64() + '\n');
    return success;
}

int decrypt(const QString &key)
{
    // Surrounding white space (the newline of a file or of `openssl enc`) is not part of
    // the ciphertext; anything else that is not Base64 is an error.
    const QString cipherText = QString::fromLatin1(readStandardInput().trimmed());
    const auto outcome = EncryptUtils::decryptBase64(cipherText, key);
    if (!outcome.ok())
        return fail(QStringLiteral("cannot decrypt: ") + EncryptUtils::describe(outcome.failure));
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(outcome.bytes));
    if (utf8.hasError())
        std::fputs("velmora-config: warning: the plain text is not valid UTF-8; the program "
                   "shows U+FFFD in place of the invalid bytes\n",
                   stderr);
    writeStandardOutput(outcome.bytes);
    return success;
}

// Reads a private key file, refusing one others may read: it signs what every user's
// program trusts.
std::optional<QByteArray> readPrivateKey(const QString &path, QString *problem)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        *problem = QStringLiteral("cannot read the key file ") + path;
        return std::nullopt;
    }
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        *problem = QStringLiteral("the key file %1 is open to other users; chmod 600 it").arg(path);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("cannot read the key file ") + path;
        return std::nullopt;
    }
    return file.readAll();
}

// Writes bytes into a new file only the owner can read; never replaces an existing file.
bool writePrivateFile(const QString &path, const QByteArray &bytes)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    const bool written = ::write(descriptor, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(descriptor) == 0 && written;
}

struct MakeOptions {
    QString cipherKey;
    QString signingKeyPath;
    QString signaturePath;
    QString sequence;
    QString validDays = QStringLiteral("30");
};

// Reads "--name V" or "--name=V" for each option; nullopt on anything else.
std::optional<MakeOptions> makeOptions(QStringList arguments)
{
    MakeOptions options{
        AppSettings::instance().cipherKey(), {}, {}, QString::number(QDateTime::currentSecsSinceEpoch())};
    const QList<std::pair<QString, QString *>> names{{QStringLiteral("--key"), &options.cipherKey},
                                                     {QStringLiteral("--sign"), &options.signingKeyPath},
                                                     {QStringLiteral("--signature-out"), &options.signaturePath},
                                                     {QStringLiteral("--sequence"), &options.sequence},
                                                     {QStringLiteral("--valid-days"), &options.validDays}};
    while (!arguments.isEmpty()) {
        const QString argument = arguments.takeFirst();
        bool known = false;
        for (const auto &[name, target] : names) {
            if (argument.startsWith(name + u'=')) {
                *target = argument.mid(name.size() + 1);
                known = true;
            } else if (argument == name && !arguments.isEmpty()) {
                *target = arguments.takeFirst();
                known = true;
            }
            if (known)
                break;
        }
        if (!known)
            return std::nullopt;
    }
    return options;
}

int make(const QStringList &arguments)
{
    const auto options = makeOptions(arguments);
    if (!options)
        return usage();
    // The program accepts no document without a signature: an unsigned one is never made.
    if (options->signingKeyPath.isEmpty() || options->signaturePath.isEmpty())
        return fail(QStringLiteral("make needs --sign KEY and --signature-out FILE: the program accepts only "
                                   "signed documents"));
    bool sequenceIsNumber = false;
    bool daysIsNumber = false;
    const qint64 sequence = options->sequence.toLongLong(&sequenceIsNumber);
    const int validDays = options->validDays.toInt(&daysIsNumber);
    if (!sequenceIsNumber || sequence < 1 || sequence > ConfigEnvelope::largestSequence)
        return fail(QStringLiteral("--sequence needs a whole number from 1 to 2^53-1"));
    if (!daysIsNumber || validDays < 1 || validDays > 3660)
        return fail(QStringLiteral("--valid-days needs a whole number of days from 1 to 3660"));
    QString problem;
    const auto privateKey = readPrivateKey(options->signingKeyPath, &problem);
    if (!privateKey)
        return fail(problem);
    const QByteArray document = readStandardInput();
    problem = publishingProblem(document);
    if (!problem.isEmpty())
        return fail(QStringLiteral("not a usable configuration document: ") + problem);
    // The operator's bytes are encrypted as written (member order, spacing).
    const auto outcome = EncryptUtils::encryptBytes(document, options->cipherKey.toUtf8());
    if (!outcome.ok())
        return fail(QStringLiteral("cannot encrypt: ") + EncryptUtils::describe(outcome.failure));
    // No final line feed: the program decrypts the body exactly as served, and strict
    // Base64 refuses one. The envelope names exactly these bytes.
    const QByteArray served = outcome.bytes.toBase64();
    const auto envelope = ConfigEnvelope::make(*privateKey, served, sequence,
                                               QDateTime::currentDateTimeUtc().addDays(validDays));
    if (!envelope)
        return fail(QStringLiteral("the key file %1 holds no Ed25519 private key").arg(options->signingKeyPath));
    QFile signatureFile(options->signaturePath);
    if (!signatureFile.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || signatureFile.write(*envelope) != envelope->size() || !signatureFile.flush())
        return fail(QStringLiteral("cannot write the signature to ") + options->signaturePath);
    writeStandardOutput(served);
    return success;
}

int keygen(const QStringList &arguments)
{
    if (arguments.size() != 1)
        return usage();
    const auto pair = ConfigSignature::generate();
    if (!pair)
        return fail(QStringLiteral("OpenSSL could not make an Ed25519 key"));
    if (!writePrivateFile(arguments[0], pair->privatePem))
        return fail(QStringLiteral("cannot make the key file %1 (it must not exist yet)").arg(arguments[0]));
    writeStandardOutput(pair->publicKey.toLatin1() + '\n');
    return success;
}

int publicKey(const QStringList &arguments)
{
    if (arguments.size() != 1)
        return usage();
    QString problem;
    const auto privateKey = readPrivateKey(arguments[0], &problem);
    if (!privateKey)
        return fail(problem);
    const auto key = ConfigSignature::publicKeyOf(*privateKey);
    if (!key)
        return fail(QStringLiteral("the key file %1 holds no Ed25519 private key").arg(arguments[0]));
    writeStandardOutput(key->toLatin1() + '\n');
    return success;
}

int random(const QStringList &arguments)
{
    bool isNumber = false;
    const int length = arguments.size() == 1 ? arguments[0].toInt(&isNumber) : 0;
    if (!isNumber || length < 0)
        return fail(QStringLiteral("random needs one length, a whole number of 0 or more"));
    writeStandardOutput(EncryptUtils::generateRandomString(length).toLatin1() + '\n');
    return success;
}

// The profile in FILE, or each of its problems on standard error.
std::optional<OperatorProfile> checkedProfile(const QString &path)
{
    const OperatorProfile::Reading reading = OperatorProfile::readFile(path);
    for (const QString &problem : reading.problems)
        fail(path + QStringLiteral(": ") + problem);
    return reading.profile;
}

int checkProfile(const QStringList &arguments)
{
    if (arguments.size() != 1)
        return usage();
    const auto profile = checkedProfile(arguments[0]);
    if (!profile)
        return failure;
    writeStandardOutput(QStringLiteral("%1: a good profile (%2)\n").arg(arguments[0], profile->name).toUtf8());
    return success;
}

int installProfile(const QStringList &arguments)
{
    if (arguments.size() != 2)
        return usage();
    const auto profile = checkedProfile(arguments[0]);
    if (!profile)
        return failure;
    const QDir folder(arguments[1]);
    if (!QDir().mkpath(folder.path()))
        return fail(QStringLiteral("cannot make %1").arg(folder.path()));
    for (const auto &[name, bytes] : {std::pair{QStringLiteral("profile.json"), profile->toJson()},
                                      std::pair{QStringLiteral("probe-pool"), profile->probePoolText()}}) {
        QSaveFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            return fail(QStringLiteral("cannot write %1").arg(file.fileName()));
    }
    return success;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty())
        return usage();
    const QString command = arguments.takeFirst();
    if (command == QLatin1String("random"))
        return random(arguments);
    if (command == QLatin1String("make"))
        return make(arguments);
    if (command == QLatin1String("keygen"))
        return keygen(arguments);
    if (command == QLatin1String("public-key"))
        return publicKey(arguments);
    if (command == QLatin1String("profile-skeleton") && arguments.isEmpty()) {
        writeStandardOutput(OperatorProfile::skeleton());
        return success;
    }
    if (command == QLatin1String("check-profile"))
        return checkProfile(arguments);
    if (command == QLatin1String("install-profile"))
        return installProfile(arguments);
    if (command != QLatin1String("encrypt") && command != QLatin1String("decrypt"))
        return usage();
    bool valid = false;
    const QString key = keyOption(arguments, &valid).value_or(AppSettings::instance().cipherKey());
    if (!valid)
        return usage();
    return command == QLatin1String("encrypt") ? encrypt(key) : decrypt(key);
}

// velmora-config: encrypt, decrypt and random texts with the program's AES text cipher.
//   velmora-config encrypt [--key K]   standard input -> Base64 ciphertext on standard output
//   velmora-config decrypt [--key K]   Base64 ciphertext on standard input -> plain text
//   velmora-config random N            N random letters and digits
//   velmora-config make [--key K]      a remote-configuration document (plain JSON) on
//                                      standard input -> the text a mirror serves
// Without --key the cipher's default key setting is used (VELMORA_CIPHER_KEY overrides it).

#include "app_settings.h"
#include "encrypt_util.h"
#include "remote_document.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringConverter>
#include <cstdio>
#include <optional>

namespace {

constexpr int success = 0;
constexpr int failure = 1;

int usage()
{
    std::fputs("usage: velmora-config encrypt [--key K]\n"
               "       velmora-config decrypt [--key K]\n"
               "       velmora-config random N\n"
               "       velmora-config make [--key K]\n",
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

int make(const QString &key)
{
    const QByteArray document = readStandardInput();
    const QString problem = publishingProblem(document);
    if (!problem.isEmpty())
        return fail(QStringLiteral("not a usable configuration document: ") + problem);
    // The operator's bytes are encrypted as written (member order, spacing).
    const auto outcome = EncryptUtils::encryptBytes(document, key.toUtf8());
    if (!outcome.ok())
        return fail(QStringLiteral("cannot encrypt: ") + EncryptUtils::describe(outcome.failure));
    // No final line feed: the program decrypts the body exactly as served, and strict
    // Base64 refuses one.
    writeStandardOutput(outcome.bytes.toBase64());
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
    if (command != QLatin1String("encrypt") && command != QLatin1String("decrypt") && command != QLatin1String("make"))
        return usage();
    bool valid = false;
    const QString key = keyOption(arguments, &valid).value_or(AppSettings::instance().cipherKey());
    if (!valid)
        return usage();
    if (command == QLatin1String("make"))
        return make(key);
    return command == QLatin1String("encrypt") ? encrypt(key) : decrypt(key);
}

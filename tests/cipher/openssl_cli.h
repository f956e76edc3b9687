#pragma once
// Runs the `openssl enc` command, the reference the cipher must agree with byte for byte.
#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <optional>

namespace OpensslCli {

inline QString cipherName(const QByteArray &key)
{
    return QStringLiteral("-aes-%1-cbc").arg(key.size() * 8);
}

// The IV rule of the cipher: the first 16 bytes of the key.
inline QStringList keyArguments(const QByteArray &key)
{
    return {cipherName(key), QStringLiteral("-K"), QString::fromLatin1(key.toHex()), QStringLiteral("-iv"),
            QString::fromLatin1(key.left(16).toHex())};
}

// Runs openssl with `arguments` and `input`; nullopt when it exits with an error.
inline std::optional<QByteArray> run(const QStringList &arguments, const QByteArray &input)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (program.isEmpty())
        qFatal("the openssl command is missing; run scripts/install-deps");
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000))
        qFatal("openssl did not finish");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// Base64 ciphertext (one line, no newline) of `plain` under `key`.
inline QString encrypt(const QByteArray &plain, const QByteArray &key)
{
    const auto output = run(QStringList{QStringLiteral("enc")} + keyArguments(key)
                                + QStringList{QStringLiteral("-base64"), QStringLiteral("-A")},
                            plain);
    if (!output)
        qFatal("openssl enc failed to encrypt");
    return QString::fromLatin1(output->trimmed());
}

// Plain bytes, or nullopt when openssl rejects the padding.
inline std::optional<QByteArray> decrypt(const QString &cipherText, const QByteArray &key, bool checkPadding = true)
{
    QStringList arguments{QStringLiteral("enc"), QStringLiteral("-d")};
    arguments += keyArguments(key);
    arguments += {QStringLiteral("-base64"), QStringLiteral("-A")};
    if (!checkPadding)
        arguments << QStringLiteral("-nopad");
    return run(arguments, cipherText.toLatin1() + '\n');
}

}  // namespace OpensslCli

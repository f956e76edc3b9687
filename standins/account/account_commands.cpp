// The account service of the local stand-in stack:
//   account --demo-out FILE
//       serves the account service (AccountService) over HTTPS on loopback with one demo
//       account, "demo" (e-mail demo@velmora.test) with a random password, writes its user
//       name and password on two lines to FILE (mode 0600), prints the server's host:port
//       (VELMORA_ACCOUNT_HOST) on one line and runs until terminated. The codes it e-mails
//       are lines on standard error.
//   account-and-mailbox --demo-out FILE
//       the same, with a temporary-mailbox service (MailboxService) in the same process that
//       receives the codes for addresses on its domains (the demo account's among them);
//       prints a second line, the mailbox's origin (VELMORA_MAIL_API).
#include "account_commands.h"

#include "account_service.h"
#include "mailbox_service.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <memory>
#include <openssl/rand.h>

namespace {

const QString demoUser = QStringLiteral("demo");
const QString demoEmail = QStringLiteral("demo@velmora.test");

// Twelve characters of letters and digits that are not mistaken for one another, each
// equally likely (bytes of the top, incomplete round of the alphabet are drawn again).
QString randomPassword()
{
    static const QByteArray alphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    const int limit = 256 - 256 % int(alphabet.size());
    QString password;
    while (password.size() < 12) {
        unsigned char byte = 0;
        if (RAND_bytes(&byte, 1) != 1)
            qFatal("velmora-standins account: the random generator failed");
        if (byte < limit)
            password += QLatin1Char(alphabet.at(byte % alphabet.size()));
    }
    return password;
}

int serve(const QString &demoOut, bool withMailbox)
{
    AccountService service;
    std::unique_ptr<MailboxService> mailbox;
    if (withMailbox) {
        mailbox = std::make_unique<MailboxService>();
        service.setMailDelivery([&](const QString &address, const QString &subject, const QString &body) {
            mailbox->deliver(address, subject, body);
        });
    }
    const QString password = randomPassword();
    if (const QString problem = service.addAccount(demoUser, password, demoEmail); !problem.isEmpty())
        qFatal("velmora-standins account: the demo account was refused: %s", qPrintable(problem));
    QFile out(demoOut);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || out.write((demoUser + u'\n' + password + u'\n').toUtf8()) < 0 || !out.flush())
        qFatal("velmora-standins account: cannot write %s", qPrintable(demoOut));
    out.close();
    std::printf("%s\n", qPrintable(service.authority()));
    if (mailbox)
        std::printf("%s\n", qPrintable(mailbox->origin()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

}  // namespace

QList<StandinCommand> accountCommands()
{
    return {
        {QStringLiteral("account"),
         QStringLiteral("--demo-out FILE"),
         [](const QHash<QString, QString> &options) { return serve(options[QStringLiteral("demo-out")], false); },
         {QStringLiteral("demo-out")}},
        {QStringLiteral("account-and-mailbox"),
         QStringLiteral("--demo-out FILE"),
         [](const QHash<QString, QString> &options) { return serve(options[QStringLiteral("demo-out")], true); },
         {QStringLiteral("demo-out")}},
    };
}

#pragma once
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

// Takes out of a text for support everything secret or personal, before it is shown or
// written: values the program knows to be such (the session token, the user name, mail
// addresses, keys, the home folder), then what looks like one wherever it stands
// (WireGuard keys, "password=…", codes, e-mail addresses, public IP addresses, home paths).
// A public address becomes "[address N]", the same N for the same address throughout one
// report, so support can still follow a server through the log.
class Redactor
{
public:
    // A value to take out wherever it appears, shown as "[what]". Values shorter than four
    // characters are ignored: they would take out ordinary words.
    void addKnown(const QString &value, const QString &what);
    // The home folder and the login name of the user the report is made for.
    void addUser(const QString &homeFolder, const QString &loginName);

    QString redact(const QString &text);

private:
    QString replaceAddresses(const QString &text);
    QString pseudonymFor(const QString &address);

    QList<QPair<QString, QString>> m_known;  // value, what; longest first when used
    QHash<QString, int> m_addresses;         // public address -> its number in this report
};

#pragma once
#include <QHash>
#include <QList>
#include <QString>

// Takes out of a text for support everything secret or personal, before it is shown or
// written: values the program knows to be such (the session token, the user name, mail
// addresses, keys, the home folder), then what looks like one wherever it stands
// (WireGuard keys, "password=…", user names where they are named, codes, e-mail addresses,
// public IP addresses, home paths). Percent-encoded characters are read as what they encode
// first, so "jane%40example.org" is an e-mail address too.
class Redactor
{
public:
    // How a public address is shown. In a report: "[address N]", the same N for the same
    // address throughout it, so support can still follow a server through the log. Where no
    // report's numbering can apply (the traffic log, redacted as it is written): "[address]".
    enum class Addresses { numbered, unnumbered };

    explicit Redactor(Addresses addresses = Addresses::numbered);

    // A secret to take out wherever it appears, even inside a longer word, shown as "[what]".
    // Values shorter than four characters are ignored: they would take out parts of words.
    void addKnown(const QString &value, const QString &what);
    // A name (the user's, the mailbox's, the login name), shown as "[what]": taken out as a
    // whole word wherever it stands, however short.
    void addName(const QString &name, const QString &what);
    // The home folder and the login name of the user the report is made for.
    void addUser(const QString &homeFolder, const QString &loginName);

    QString redact(const QString &text);

private:
    struct Known {
        QString value;
        QString shown;
        bool wholeWord = false;
    };

    QString replaceKnown(const QString &text) const;
    QString replaceAddresses(const QString &text);
    QString pseudonymFor(const QString &address);

    Addresses m_addressForm;
    QList<Known> m_known;
    QHash<QString, int> m_addresses;  // public address -> its number in this report
};

#pragma once
#include "https_test_server.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The stand-in of a public temporary-mailbox web service, over HTTPS on loopback
// (HttpsTestServer, the stack's test CA). Its API URL is origin() + "/api/v1/"; every
// operation is a GET of it whose query names the "action":
//   getDomainList                       a JSON array of the domains it serves
//   getMessages login domain            a JSON array of {id, from, subject, date}, newest first
//   readMessage login domain id         one JSON object {id, from, subject, date, body,
//                                       attachments: [{filename, contentType, size}]}
//   download login domain id file       the attachment's bytes, with its Content-Type and a
//                                       Content-Disposition naming the file
// Status 400 (a plain text saying why) for an unknown action, a missing key or a domain it
// does not serve; 404 for an unknown message or file. Names and domains are compared in
// lower case.
//
// An address exists from its first use (any action naming it, or a delivered mail) and then
// holds one sample mail: formatted HTML with headings, a table, a link, a remote image and
// a CSS background that point at other hosts (nothing of it is served here), and three
// attachments whose names hold a blank, "&" and "#". deliver() adds a mail, such as the
// account stand-in's code mails (AccountService::setMailDelivery). Every request is counted
// and kept (server().requests()): the mail page's tests assert that showing a mail asks
// nothing more.
//
// A test builds one with the clock it controls:
//     QDateTime now = QDateTime::currentDateTimeUtc();
//     MailboxService mailbox({.clock = [&] { return now; }});
//     account.setMailDelivery([&](const QString &address, const QString &subject, const QString &body) {
//         mailbox.deliver(address, subject, body);
//     });
//     ... GET mailbox.apiUrl() + "?action=getMessages&login=…&domain=…" ...
class MailboxService
{
public:
    using Clock = std::function<QDateTime()>;

    struct Options {
        Clock clock;  // default: the system's time
        QStringList domains = defaultDomains();
    };

    struct Attachment {
        QString filename;
        QByteArray contentType;
        QByteArray bytes;
    };

    struct Message {
        int id = 0;
        QString from;
        QString subject;
        QDateTime date;
        QString body;  // HTML
        QList<Attachment> attachments;
    };

    static QStringList
    defaultDomains();  // "velmora.test" (the demo account's), "mail.velmora.test", "inbox.example.test"
    // The sample mail's attachments, as every new address holds them.
    static QList<Attachment> sampleAttachments();
    static QString sampleSubject();
    // The text of a date in the answers: "yyyy-MM-dd HH:mm:ss", UTC.
    static QString dateText(const QDateTime &date);

    MailboxService();
    explicit MailboxService(Options options);
    ~MailboxService();
    MailboxService(const MailboxService &) = delete;
    MailboxService &operator=(const MailboxService &) = delete;

    QString origin() const { return m_server->origin(); }  // VELMORA_MAIL_API
    QString apiUrl() const { return origin() + QStringLiteral("/api/v1/"); }
    HttpsTestServer &server() { return *m_server; }
    // Every request received, on any path, answered or not.
    int requestCount() const { return int(m_server->requests().size()); }
    QStringList domains() const { return m_options.domains; }

    // Adds a mail with a plain-text body (kept as HTML with its lines) to an address on one
    // of the service's domains, creating the address; false (and nothing kept) for any other.
    bool deliver(const QString &address, const QString &subject, const QString &body,
                 const QString &from = QStringLiteral("no-reply@velmora.test"));
    // Adds a mail whose body is HTML as given (hostile bodies for the mail page's tests),
    // with its attachments; false (and nothing kept) for an address on no domain of its own.
    bool deliverHtml(const QString &address, const QString &subject, const QString &html,
                     const QList<Attachment> &attachments = {},
                     const QString &from = QStringLiteral("no-reply@velmora.test"));
    // The messages of an address, newest first (creating it, when on one of the domains).
    QList<Message> messages(const QString &login, const QString &domain);

private:
    void answer(const RecordedRequest &request, QHttpServerResponder &&responder);
    // The address's messages, made with the sample mail on first use; null for a foreign domain.
    QList<Message> *mailbox(const QString &login, const QString &domain);
    Message sampleMessage();
    QDateTime now() const;

    Options m_options;
    std::unique_ptr<HttpsTestServer> m_server;
    QHash<QString, QList<Message>> m_mailboxes;  // by "login@domain", oldest first
    int m_lastId = 0;
};

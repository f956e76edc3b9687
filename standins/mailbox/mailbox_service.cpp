/*
 * Serves temporary mailboxes from memory through one GET path, where the "action" parameter
 * selects listing domains, listing messages, reading one or downloading an attachment. Mail enters
 * through deliver() and deliverHtml(), and answer() reads it back through messages(). They all go
 * through mailbox(), which checks the address and creates a mailbox holding a sample message at
 * its first use, so even a read can change the state. Message ids come from one counter shared by
 * all mailboxes.
 */
#include "mailbox_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

// These constants are built during static initialisation, so code that runs before main() in
// another source file must not rely on them.
const QString apiPath = QStringLiteral("/api/v1/");

// A one-pixel PNG, a one-page PDF and a text: small, but each the kind its name says.
const QByteArray samplePng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==");
const QByteArray samplePdf = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                             "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                             "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]>>endobj\n"
                             "trailer<</Root 1 0 R>>\n%%EOF\n";
const QByteArray sampleText = "Notes of A & B\n1. Use a new address for every sign-up.\n2. Stop receiving when done.\n";

// The table's "3 files" matches the number of entries in sampleAttachments(), so change them
// together. The body also names two remote images, one as a CSS background and one as an img
// element, which a viewer that loads remote content would request.
const QString sampleBody = QStringLiteral(
    "<h1>Welcome to your temporary mailbox</h1>"
    "<p>This address receives mail for as long as you need it. <b>Nobody</b> else can "
    "<i>guess</i> it.</p>"
    "<h2>Your plan</h2>"
    "<table border=\"1\" cellpadding=\"4\">"
    "<tr><th>Feature</th><th>Included</th></tr>"
    "<tr><td>Receiving</td><td>yes</td></tr>"
    "<tr><td>Attachments</td><td>3 files</td></tr>"
    "</table>"
    "<p>Read more about <a href=\"https://velmora.example.test/privacy\">how we keep mail private</a>.</p>"
    "<div style=\"background: url('https://tracker.example.test/background.png')\">"
    "<img src=\"https://tracker.example.test/pixel.png\" width=\"1\" height=\"1\" alt=\"\">"
    "<p>Sent by the mailbox service.</p></div>");

// Applied to configured domains and to requested addresses alike, so " Bob" at "Velmora.Test" and
// "bob" at "velmora.test" share one mailbox.
QString normalised(const QString &text)
{
    return text.trimmed().toLower();
}

void respondText(QHttpServerResponder &responder, int status, const char *text)
{
    HttpsTestServer::respond(responder, status, "text/plain", text);
}

void respondJson(QHttpServerResponder &responder, const QJsonDocument &document)
{
    HttpsTestServer::respond(responder, 200, "application/json", document.toJson(QJsonDocument::Compact));
}

// Both the message list and the single message start from this object, so a field added here
// appears in both answers.
QJsonObject summary(const MailboxService::Message &message)
{
    return {{"id", message.id},
            {"from", message.from},
            {"subject", message.subject},
            {"date", MailboxService::dateText(message.date)}};
}

// RFC 6266: a plain name for old readers (its quotes and backslashes escaped, non-ASCII
// replaced) and the exact name, percent-encoded UTF-8, for the rest.
QByteArray contentDisposition(const QString &filename)
{
    // The loop goes by UTF-16 unit, so a character outside the basic plane becomes two
    // underscores. Control characters are replaced as well, which keeps line breaks out of the
    // header. For "photo #1.png" the plain name is unchanged and the exact one is
    // "photo%20%231.png".
    QByteArray plain;
    for (const QChar c : filename) {
        if (c == u'"' || c == u'\\')
            plain += '\\';
        plain += c.unicode() < 0x20 || c.unicode() > 0x7e ? '_' : char(c.unicode());
    }
    return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + filename.toUtf8().toPercentEncoding();
}

}  // namespace

QStringList MailboxService::defaultDomains()
{
    return {QStringLiteral("velmora.test"), QStringLiteral("mail.velmora.test"), QStringLiteral("inbox.example.test")};
}

QList<MailboxService::Attachment> MailboxService::sampleAttachments()
{
    // The names hold a space, "&" and "#", so a client must percent-encode them in the "file"
    // parameter: a bare "&" would end the value and a bare "#" would end the query.
    return {{QStringLiteral("report 2026.pdf"), "application/pdf", samplePdf},
            {QStringLiteral("a&b notes.txt"), "text/plain; charset=utf-8", sampleText},
            {QStringLiteral("photo #1.png"), "image/png", samplePng}};
}

QString MailboxService::sampleSubject()
{
    return QStringLiteral("Welcome to your temporary mailbox");
}

QString MailboxService::dateText(const QDateTime &date)
{
    // The text carries no zone marker, so readers have to know that it is UTC.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

MailboxService::MailboxService()
    : MailboxService(Options{})
{
}

MailboxService::MailboxService(Options options)
    : m_options(std::move(options))
    , m_server(std::make_unique<HttpsTestServer>())
{
    // mailbox() looks up a lower-case, trimmed domain in this list, so a domain left as
    // "Velmora.Test" would never match.
    for (QString &domain : m_options.domains)
        domain = normalised(domain);
    m_server->route(apiPath, [this](const RecordedRequest &request, QHttpServerResponder &&responder) {
        answer(request, std::move(responder));
    });
}

MailboxService::~MailboxService() = default;

QDateTime MailboxService::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTimeUtc();
}

MailboxService::Message MailboxService::sampleMessage()
{
    return {++m_lastId,         QStringLiteral("welcome@mail.velmora.test"), sampleSubject(), now(), sampleBody,
            sampleAttachments()};
}

// Returns null for an empty login or a domain that is not served. The pointer leads into
// m_mailboxes, so use it before another mailbox is opened, as an insertion can move the entries.
QList<MailboxService::Message> *MailboxService::mailbox(const QString &login, const QString &domain)
{
    const QString name = normalised(login);
    const QString host = normalised(domain);
    if (name.isEmpty() || !m_options.domains.contains(host))
        return nullptr;
    const QString address = name + u'@' + host;
    auto found = m_mailboxes.find(address);
    // The sample message takes its id here, before the mail being delivered takes one. With the
    // counter at 0, the first delivery to a new address leaves the sample as 1 and the mail as 2.
    if (found == m_mailboxes.end())
        found = m_mailboxes.insert(address, {sampleMessage()});
    return &*found;
}

bool MailboxService::deliver(const QString &address, const QString &subject, const QString &body, const QString &from)
{
    // The last "@" separates login and domain. An address without one gives -1 and one that starts
    // with its only "@" gives 0; both are refused before mailbox() is called.
    const qsizetype at = address.lastIndexOf(u'@');
    QList<Message> *messages = at > 0 ? mailbox(address.left(at), address.mid(at + 1)) : nullptr;
    if (!messages)
        return false;
    // Escaping has to come before the line breaks are replaced, or the inserted tags would be
    // escaped too. The text "a<b", a newline and "c" become "<p>a&lt;b<br>c</p>".
    const QString html = QStringLiteral("<p>") + body.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))
        + QStringLiteral("</p>");
    messages->append({++m_lastId, from, subject, now(), html, {}});
    return true;
}

bool MailboxService::deliverHtml(const QString &address, const QString &subject, const QString &html,
                                 const QList<Attachment> &attachments, const QString &from)
{
    const qsizetype at = address.lastIndexOf(u'@');
    QList<Message> *messages = at > 0 ? mailbox(address.left(at), address.mid(at + 1)) : nullptr;
    if (!messages)
        return false;
    // Unlike deliver(), this stores the markup exactly as given, so the caller is responsible for
    // escaping.
    messages->append({++m_lastId, from, subject, now(), html, attachments});
    return true;
}

QList<MailboxService::Message> MailboxService::messages(const QString &login, const QString &domain)
{
    const QList<Message> *messages = mailbox(login, domain);
    if (!messages)
        return {};
    // Messages are stored in order of delivery, so reversing them gives the newest first without
    // comparing dates. The result is a copy that later deliveries do not change.
    QList<Message> newestFirst(messages->crbegin(), messages->crend());
    return newestFirst;
}

void MailboxService::answer(const RecordedRequest &request, QHttpServerResponder &&responder)
{
    if (request.method != "GET")
        return respondText(responder, 405, "only GET");
    const QUrlQuery query(request.url);
    // Full decoding turns "report%202026.pdf" into "report 2026.pdf", the form in which file names
    // are compared below. A "+" stays a plus sign.
    const auto value = [&](const char *key) { return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
    const QString action = value("action");
    // Answered before the address checks because a client needs the domains before it can name a
    // mailbox.
    if (action == u"getDomainList")
        return respondJson(responder, QJsonDocument(QJsonArray::fromStringList(m_options.domains)));
    if (action != u"getMessages" && action != u"readMessage" && action != u"download")
        return respondText(responder, 400, "unknown action");
    if (!query.hasQueryItem(QStringLiteral("login")) || !query.hasQueryItem(QStringLiteral("domain")))
        return respondText(responder, 400, "login and domain are needed");
    // This call opens the mailbox if it is new, so messages() below finds it with at least the
    // sample inside. It also separates a bad address, answered with 400, from a missing message,
    // answered with 404.
    if (!mailbox(value("login"), value("domain")))
        return respondText(responder, 400, "no such domain, or an empty login");
    const QList<Message> messages = this->messages(value("login"), value("domain"));
    if (action == u"getMessages") {
        QJsonArray summaries;
        for (const Message &message : messages)
            summaries.append(summary(message));
        return respondJson(responder, QJsonDocument(summaries));
    }

    bool isNumber = false;
    const int id = value("id").toInt(&isNumber);
    // The search covers this mailbox alone, so an id that belongs to another address gives 404.
    // The iterator points into the local list, which must outlive its use below.
    const auto message = std::find_if(messages.cbegin(), messages.cend(),
                                      [&](const Message &each) { return each.id == id; });
    // A missing or non-numeric id converts to 0, so the flag is needed to reject it whatever the
    // search found.
    if (!isNumber || message == messages.cend())
        return respondText(responder, 404, "no such message");
    if (action == u"readMessage") {
        QJsonObject object = summary(*message);
        object.insert("body", message->body);
        QJsonArray attachments;
        // Only the name, type and size are listed; the client fetches the bytes with "download",
        // passing the name as "file".
        for (const Attachment &attachment : message->attachments)
            attachments.append(QJsonObject{{"filename", attachment.filename},
                                           {"contentType", QString::fromLatin1(attachment.contentType)},
                                           {"size", int(attachment.bytes.size())}});
        object.insert("attachments", attachments);
        return respondJson(responder, QJsonDocument(object));
    }
    const QString file = value("file");
    for (const Attachment &attachment : message->attachments) {
        // The comparison is exact, including letter case, and the first match wins if two
        // attachments share a name.
        if (attachment.filename == file) {
            // Written directly because HttpsTestServer::respond() takes no header beyond the
            // content type.
            return responder.write(attachment.bytes,
                                   {{"Content-Type", attachment.contentType},
                                    {"Content-Disposition", contentDisposition(attachment.filename)}},
                                   QHttpServerResponder::StatusCode::Ok);
        }
    }
    respondText(responder, 404, "no such file");
}

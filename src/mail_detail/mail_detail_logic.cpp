/*
 * Reads one mail and keeps its parts for the page, with the body sanitised before it is stored, so
 * the getters cannot hand out the raw HTML. The route map is the starting point: it becomes the
 * request's query, and its login and domain are kept for later download links. An answer updates
 * the stored parts and then announces them with one signal. Attachment links are built from that
 * stored state, so they need a mail that has been read, while links in the body are handled from
 * the address alone.
 */
#include "mail_detail_logic.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include "external_links.h"
#include "http/http_client.h"
#include "mail_body_sanitiser.h"
#include "mailbox_requests.h"
#include "messages.h"
#include "snackbar_util.h"

namespace {
const QStringList routeKeys{QStringLiteral("action"), QStringLiteral("login"), QStringLiteral("domain"),
                            QStringLiteral("id")};

// A double with a whole value, such as 42.0, becomes "42"; 1.5 fails the comparison and takes the
// ordinary conversion, as text does.
QString textOf(const QVariant &value)
{
    // An integer id from QML arrives as a double: written without a fraction.
    if (value.typeId() == QMetaType::Double && value.toDouble() == double(value.toLongLong()))
        return QString::number(value.toLongLong());
    return value.toString();
}
}  // namespace

MailDetailLogic::MailDetailLogic(QObject *parent)
    : Controller(parent)
{
}

void MailDetailLogic::onReady()
{
    getMessages();
}

HttpParams MailDetailLogic::queryOf(const QVariantMap &route)
{
    HttpParams query;
    for (const QString &key : routeKeys)
        if (route.contains(key))
            query.append({key, textOf(route.value(key))});
    // Second pass for the keys outside the fixed list; the test keeps the first four from being
    // sent twice.
    for (auto it = route.cbegin(); it != route.cend(); ++it)
        if (!routeKeys.contains(it.key()))
            query.append({it.key(), textOf(it.value())});
    return query;
}

void MailDetailLogic::getMessages()
{
    const QVariantMap route = argument().toMap();
    // Kept from the route before the request goes out, because take() does not read them from the
    // answer and downloadLink() needs them.
    m_mailLogin = textOf(route.value(QStringLiteral("login")));
    m_mailDomain = textOf(route.value(QStringLiteral("domain")));
    HttpClient::deliver(
        MailboxRequests::ask(queryOf(route), true), this, [this](const HttpValue &body) { take(body.object()); },
        [](const QString &message, int) { showSuccess(message); });
}

void MailDetailLogic::take(const QJsonObject &answer)
{
    // Each member is taken only when present, so a partial answer leaves the other values as they
    // were.
    if (answer.contains(QStringLiteral("id")))
        m_mailId = answer.value(QStringLiteral("id")).toInt();
    if (answer.contains(QStringLiteral("from")))
        m_mailFrom = answer.value(QStringLiteral("from")).toString();
    if (answer.contains(QStringLiteral("subject")))
        m_mailSubject = answer.value(QStringLiteral("subject")).toString();
    if (answer.contains(QStringLiteral("date")))
        m_mailDate = answer.value(QStringLiteral("date")).toString();
    if (answer.contains(QStringLiteral("body")))
        m_mailBody = MailBodySanitiser::sanitise(answer.value(QStringLiteral("body")).toString(),
                                                 translated(QStringLiteral("remote_image_not_loaded")));
    if (answer.contains(QStringLiteral("attachments"))) {
        // Cleared first so that a second read replaces the list instead of adding to it; an empty
        // array leaves no attachments.
        m_attachmentList.clear();
        for (const QJsonValue &entry : answer.value(QStringLiteral("attachments")).toArray())
            m_attachmentList.append(entry.toObject().toVariantMap());
    }
    emit mailChanged();
}

QString MailDetailLogic::downloadLink(int index) const
{
    // An index outside the list gives an empty string, which openAttachment() takes as nothing to
    // open.
    if (index < 0 || index >= m_attachmentList.size())
        return {};
    const QString file = m_attachmentList.at(index).toMap().value(QStringLiteral("filename")).toString();
    const HttpParams values{{QStringLiteral("action"), QStringLiteral("download")},
                            {QStringLiteral("login"), m_mailLogin},
                            {QStringLiteral("domain"), m_mailDomain},
                            {QStringLiteral("id"), QString::number(m_mailId)},
                            {QStringLiteral("file"), file}};
    QStringList pairs;
    // Encoding each value by itself keeps its own separators out of the query: a file named "a
    // b&c.pdf" becomes "a%20b%26c.pdf".
    for (const auto &[key, value] : values)
        pairs << key + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
    return MailboxRequests::apiUrl() + u'?' + pairs.join(u'&');
}

void MailDetailLogic::openAttachment(int index) const
{
    const QString link = downloadLink(index);
    if (!link.isEmpty())
        ExternalLinks::open(link);
}

QString MailDetailLogic::linkTarget(const QString &address) const
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return ExternalLinks::isBrowsable(url) ? url.toString(QUrl::FullyEncoded) : QString();
}

void MailDetailLogic::openLink(const QString &address) const
{
    ExternalLinks::open(address);
}

#pragma once
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "controller.h"
#include "http/http_types.h"

// One mail of the temporary mailbox. The page's argument is the route map {"action":
// "readMessage", "login", "domain", "id"}; onReady reads the mail with it. The body is
// shown only after MailBodySanitiser has taken out everything that could run or fetch.
class MailDetailLogic : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int mailId READ mailId NOTIFY mailChanged)
    Q_PROPERTY(QString mailFrom READ mailFrom NOTIFY mailChanged)
    Q_PROPERTY(QString mailSubject READ mailSubject NOTIFY mailChanged)
    Q_PROPERTY(QString mailDate READ mailDate NOTIFY mailChanged)
    Q_PROPERTY(QString mailBody READ mailBody NOTIFY mailChanged)
    Q_PROPERTY(QVariantList attachmentList READ attachmentList NOTIFY mailChanged)

public:
    explicit MailDetailLogic(QObject *parent = nullptr);

    int mailId() const { return m_mailId; }
    QString mailFrom() const { return m_mailFrom; }
    QString mailSubject() const { return m_mailSubject; }
    QString mailDate() const { return m_mailDate; }
    QString mailBody() const { return m_mailBody; }  // sanitised HTML
    QVariantList attachmentList() const { return m_attachmentList; }

    // The route map as the request's query: "action", "login", "domain", "id" in this
    // order (a map keeps its keys sorted, so the order is restored here), values unchanged;
    // any further key after them.
    static HttpParams queryOf(const QVariantMap &route);

    // Reads the mail named by the route arguments.
    Q_INVOKABLE void getMessages();
    // The download link of one attachment: API URL, "?", action, login, domain, id and
    // file, each value percent-encoded as a query component.
    Q_INVOKABLE QString downloadLink(int index) const;
    Q_INVOKABLE void openAttachment(int index) const;
    // A link tapped in the body, as it would open: the whole address with its host in
    // ASCII (an international name as punycode) and nothing decoded, so that what the user
    // confirms is where it leads, whatever the link's text says. Empty when it would not
    // open (only http and https do).
    Q_INVOKABLE QString linkTarget(const QString &address) const;
    // Opens a link the user confirmed, in the browser, only when it is http or https.
    Q_INVOKABLE void openLink(const QString &address) const;

signals:
    void mailChanged();

protected:
    void onReady() override;

private:
    void take(const QJsonObject &answer);

    int m_mailId = 0;
    QString m_mailFrom, m_mailSubject, m_mailDate, m_mailBody;
    QVariantList m_attachmentList;
    QString m_mailLogin, m_mailDomain;
};

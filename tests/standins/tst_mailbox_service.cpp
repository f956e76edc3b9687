// The temporary-mailbox stand-in over real HTTPS on loopback, as the program meets it: the
// four actions and their refusals, the sample mail's attachments fetched through download
// links whose values are percent-encoded, a code mail of the account stand-in arriving in
// the mailbox, and the request count that the mail page's tests read.
#include "account_service.h"
#include "mailbox_service.h"
#include "test_certificates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QUrlQuery>
#include <QtTest>

using QueryItems = QList<QPair<QString, QString>>;

namespace {

// Holds copies of what the tests look at, so the network reply can be destroyed as soon as get()
// returns.
struct Answer {
    int status = 0;
    QByteArray contentType;
    QByteArray contentDisposition;
    QByteArray body;

    // A body that is not JSON gives a null document, whose array() and object() are empty; the
    // size and value checks then fail without a separate parse check.
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
};

// Kept in lower case, because one test asks again with the login in capitals and expects the same
// mailbox.
const QString login = QStringLiteral("k3x9demo");
const QString domain = QStringLiteral("mail.velmora.test");

}  // namespace

// Each test starts with a fresh mailbox from init(). Requests go through get() over HTTPS, while
// some tests also call the mailbox object directly to look up ids, deliver mail or read the
// request log.
class TestMailboxService : public QObject
{
    Q_OBJECT

    QDateTime m_now = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC);
    // The service's clock reads m_now through this object. Being declared after m_now, the mailbox
    // is destroyed before it.
    std::unique_ptr<MailboxService> m_mailbox;
    QNetworkAccessManager m_network;

    // A GET of the API URL with these query items, each value percent-encoded on its own.
    Answer get(const QueryItems &items)
    {
        QString query;
        // The first item is led by "?" and later ones by "&"; with no items the URL has no query
        // at all. Only values are encoded: file with "a&b notes.txt" becomes
        // file=a%26b%20notes.txt, so the ampersand cannot start a new item.
        for (const auto &[key, value] : items)
            query += (query.isEmpty() ? u'?' : u'&') + key + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
        QNetworkRequest request{QUrl(m_mailbox->apiUrl() + query)};
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // Only the test authority is accepted for this request, which the certificate of the
        // loopback server needs.
        ssl.setCaCertificates(QSslCertificate::fromPath(TestCertificates::shared().caFile()));
        request.setSslConfiguration(ssl);
        std::unique_ptr<QNetworkReply> reply(m_network.get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(20000);
        // The braces build the Answer before the reply is destroyed at the end of the function. If
        // no response came within 20 seconds, the status is 0 and fails every status check here.
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                reply->rawHeader("Content-Disposition"), reply->readAll()};
    }

    Answer messagesOf(const QString &name, const QString &host)
    {
        return get({{"action", "getMessages"}, {"login", name}, {"domain", host}});
    }

    // Mail is listed newest first, so the sample, which is there from the start, comes last. The
    // lookup must itself bring the sample into being, since some tests call this before any
    // request and constLast() needs a non-empty list.
    int sampleId() { return m_mailbox->messages(login, domain).constLast().id; }

private slots:
    // Qt Test calls this before each test function and each data row, so mail, ids and counts do
    // not carry over.
    void init()
    {
        // The lambda reads m_now at each call, so a test can move the service's time forward by
        // changing the member.
        m_mailbox = std::make_unique<MailboxService>(MailboxService::Options{.clock = [this] { return m_now; }});
    }

    void theDomainListIsAnArrayOfItsDomains()
    {
        const Answer answer = get({{"action", "getDomainList"}});
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.contentType, "application/json");
        // The list comparison is ordered, so the domains must come in exactly this sequence.
        QCOMPARE(answer.json().array().toVariantList(),
                 QVariantList({"velmora.test", "mail.velmora.test", "inbox.example.test"}));
    }

    // The repeat at the end sends "K3X9DEMO" and must get identical summaries: the login's case
    // does not matter, and looking again adds no mail.
    void aNewAddressHoldsTheSampleMail()
    {
        const Answer answer = messagesOf(login, domain);
        QCOMPARE(answer.status, 200);
        const QJsonArray summaries = answer.json().array();
        QCOMPARE(summaries.size(), 1);
        const QJsonObject sample = summaries.first().toObject();
        // keys() returns names sorted alphabetically, whatever the order in the answer. The exact
        // match also shows that a summary carries neither body nor attachments.
        QCOMPARE(sample.keys(), QStringList({"date", "from", "id", "subject"}));
        QVERIFY(sample.value("id").isDouble());
        QCOMPARE(sample.value("from").toString(), "welcome@mail.velmora.test");
        QCOMPARE(sample.value("subject").toString(), MailboxService::sampleSubject());
        // The date is the clock's value at the start, m_now, written with a blank between day and
        // time.
        QCOMPARE(sample.value("date").toString(), "2026-03-14 09:26:53");
        // Asking again finds the same address, not a second sample.
        QCOMPARE(messagesOf(login.toUpper(), domain).json().array(), summaries);
    }

    void readMessageGivesTheWholeMail()
    {
        const Answer answer = get(
            {{"action", "readMessage"}, {"login", login}, {"domain", domain}, {"id", QString::number(sampleId())}});
        QCOMPARE(answer.status, 200);
        const QJsonObject mail = answer.json().object();
        QCOMPARE(mail.value("id").toInt(), sampleId());
        QCOMPARE(mail.value("subject").toString(), MailboxService::sampleSubject());
        const QString body = mail.value("body").toString();
        // Each part is a kind of content the sample must offer: headings, a table, a link, and
        // remote images by tag and by style. On failure the missing part is printed.
        for (const char *part :
             {"<h1>", "<h2>", "<table", "href=\"https://", "<img src=\"https://tracker.example.test/pixel.png\"",
              "url('https://tracker.example.test/"})
            QVERIFY2(body.contains(QLatin1String(part)), part);
        QStringList names;
        for (const QJsonValue &attachment : mail.value("attachments").toArray())
            names << attachment.toObject().value("filename").toString();
        // These names hold a blank, an ampersand and a number sign, characters that would break a
        // download link if left unencoded.
        QCOMPARE(names, QStringList({"report 2026.pdf", "a&b notes.txt", "photo #1.png"}));
    }

    void attachmentsDownloadByTheirEncodedNames_data()
    {
        QTest::addColumn<int>("index");
        // The rows are positions in sampleAttachments(), so their labels hold only while that list
        // keeps its order.
        QTest::newRow("blank") << 0;
        QTest::newRow("ampersand and blank") << 1;
        QTest::newRow("number sign and blank") << 2;
    }

    void attachmentsDownloadByTheirEncodedNames()
    {
        QFETCH(int, index);
        const MailboxService::Attachment attachment = MailboxService::sampleAttachments().at(index);
        // The link as the mail page builds it: each value percent-encoded on its own.
        const Answer answer = get({{"action", "download"},
                                   {"login", login},
                                   {"domain", domain},
                                   {"id", QString::number(sampleId())},
                                   {"file", attachment.filename}});
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, attachment.bytes);
        // Without this, an empty download would match an attachment that had no bytes.
        QVERIFY(!answer.body.isEmpty());
        QCOMPARE(answer.contentType, attachment.contentType);
        QVERIFY(answer.contentDisposition.startsWith("attachment; "));
        // The header must end with the name in its encoded UTF-8 form, for example
        // filename*=UTF-8''report%202026.pdf for the first attachment.
        QVERIFY(
            answer.contentDisposition.endsWith("filename*=UTF-8''" + attachment.filename.toUtf8().toPercentEncoding()));
    }

    void refusalsSayWhy_data()
    {
        QTest::addColumn<QueryItems>("items");
        QTest::addColumn<int>("status");
        // The rows split by status: a bad or missing action, login or domain gives 400, while a
        // message or file that cannot be found gives 404.
        QTest::newRow("no action") << QueryItems{} << 400;
        QTest::newRow("unknown action") << QueryItems{{"action", "deleteMessage"}} << 400;
        QTest::newRow("no login") << QueryItems{{"action", "getMessages"}, {"domain", domain}} << 400;
        QTest::newRow("empty login") << QueryItems{{"action", "getMessages"}, {"login", ""}, {"domain", domain}} << 400;
        QTest::newRow("foreign domain") << QueryItems{{"action", "getMessages"},
                                                      {"login", login},
                                                      {"domain", "gmail.com"}}
                                        << 400;
        QTest::newRow("unknown message")
            << QueryItems{{"action", "readMessage"}, {"login", login}, {"domain", domain}, {"id", "999"}} << 404;
        // An id that is no number is treated like an unknown message, not like a malformed
        // request.
        QTest::newRow("id not a number")
            << QueryItems{{"action", "readMessage"}, {"login", login}, {"domain", domain}, {"id", "one"}} << 404;
        QTest::newRow("unknown file")
            << QueryItems{{"action", "download"}, {"login", login}, {"domain", domain}, {"id", "1"}, {"file", "report"}}
            << 404;
        // "&" unencoded splits the name: the file "a" does not exist.
        QTest::newRow("name cut at &")
            << QueryItems{{"action", "download"}, {"login", login}, {"domain", domain}, {"id", "1"}, {"file", "a"}}
            << 404;
    }

    void refusalsSayWhy()
    {
        QFETCH(QueryItems, items);
        QFETCH(int, status);
        const Answer answer = get(items);
        QCOMPARE(answer.status, status);
        // Refusals come as plain text with a reason, unlike the JSON of successful lists, so their
        // body is not parsed.
        QCOMPARE(answer.contentType, "text/plain");
        QVERIFY(!answer.body.isEmpty());
    }

    // Follows one mail through both services: a request to the account service triggers the
    // delivery callback, the callback stores the mail in the mailbox, and the mailbox API then
    // lists and returns it.
    void theAccountServicesCodeMailArrives()
    {
        AccountService account({.clock = [this] { return m_now; }, .passwordIterations = 1000});
        // The callback must be set before the code is requested. It captures this object, and the
        // local account service is gone before the mailbox is.
        account.setMailDelivery([this](const QString &address, const QString &subject, const QString &body) {
            m_mailbox->deliver(address, subject, body);
        });
        // Encoded for the query, this becomes k3x9demo%40mail.velmora.test.
        const QString address = login + u'@' + domain;
        QNetworkRequest request{QUrl(account.origin() + "/verification/mail/sendCode?email="
                                     + QString::fromLatin1(QUrl::toPercentEncoding(address)))};
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(QSslCertificate::fromPath(TestCertificates::shared().caFile()));
        request.setSslConfiguration(ssl);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        std::unique_ptr<QNetworkReply> reply(m_network.post(request, QByteArray()));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // Unlike get(), a timeout fails the test right here.
        QVERIFY(reply->isFinished() || finished.wait(20000));
        // The default of -1 keeps a missing code or an unreadable body from passing as the success
        // value 0.
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("code").toInt(-1), 0);

        // The clock moves to 09:27:53 after delivery, yet the code mail must still show 09:26:53:
        // the date is set when mail arrives, not when it is listed.
        m_now = m_now.addSecs(60);
        const QJsonArray summaries = messagesOf(login, domain).json().array();
        QCOMPARE(summaries.size(), 2);  // newest first: the code mail, then the sample
        const QJsonObject codeMail = summaries.first().toObject();
        QCOMPARE(codeMail.value("subject").toString(), "Your Velmora VPN registration code");
        QCOMPARE(codeMail.value("date").toString(), "2026-03-14 09:26:53");
        const Answer read = get({{"action", "readMessage"},
                                 {"login", login},
                                 {"domain", domain},
                                 {"id", QString::number(codeMail.value("id").toInt())}});
        // Reads the mail by the id from the summary and checks that the account service's own
        // extractor finds a code in the body.
        QVERIFY(!AccountService::codeIn(read.json().object().value("body").toString()).isEmpty());
    }

    // deliver() reports by its result whether the mail was kept. A foreign domain and an address
    // without "@" are turned down, while "Inbox.Example.Test" matches regardless of case. The
    // final count of 2 is the delivered mail plus the sample, so a mailbox first reached by
    // delivery has the sample too.
    void mailForAnotherDomainIsNotKept()
    {
        QVERIFY(!m_mailbox->deliver(QStringLiteral("alice@gmail.com"), "code", "123456"));
        QVERIFY(!m_mailbox->deliver(QStringLiteral("no-at-sign"), "code", "123456"));
        QVERIFY(m_mailbox->deliver(QStringLiteral("alice@Inbox.Example.Test"), "code", "123456"));
        QCOMPARE(m_mailbox->messages("alice", "inbox.example.test").size(), 2);
    }

    void everyRequestIsCounted()
    {
        QCOMPARE(m_mailbox->requestCount(), 0);
        get({{"action", "getDomainList"}});
        // This domain is refused with 400, yet the request still counts, which makes the total 2.
        messagesOf(login, "gmail.com");
        QCOMPARE(m_mailbox->requestCount(), 2);
        // path() leaves out the query, so the comparison holds whatever the action was.
        QCOMPARE(m_mailbox->server().requests().last().url.path(), "/api/v1/");
    }
};

QTEST_GUILESS_MAIN(TestMailboxService)
#include "tst_mailbox_service.moc"

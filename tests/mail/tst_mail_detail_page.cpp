// The mail detail page as a user meets it: the program's window against the mailbox
// stand-in over real HTTPS on loopback, with a second server standing for the tracker
// host that hostile mail bodies point at.
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrlQuery>
#include <QtTest>

#include "app_engine.h"
#include "base/app_settings.h"
#include "controller_registry.h"
#include "custom_interceptor.h"
#include "fake_tunnel_service.h"
#include "home_logic.h"
#include "http/http_client.h"
#include "https_test_server.h"
#include "mail_detail_logic.h"
#include "mailbox_service.h"
#include "offline_network_factory.h"
#include "page_stack.h"
#include "program_window.h"
#include "quick_items.h"
#include "snackbar_util.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "test_certificates.h"
#include "theme.h"
#include "ticker.h"
#include "url_recorder.h"
#include "window_driver.h"

// The QML module is linked statically; this reference keeps its plugin in the program, so that the
// engine can find the module's types.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {
const QString login = QStringLiteral("bob"), domain = QStringLiteral("velmora.test");
// Long enough to be cut off on screen, which lets the download test show that the link still
// carries the full name.
const QString longName = QStringLiteral("a very long attachment name that never seems to end (final) v2.pdf");

// Keys keep their order and repeats in the address, so comparing this list with an expected one
// catches an extra, missing, doubled or moved parameter.
QStringList keysOf(const QUrl &url)
{
    QStringList keys;
    for (const auto &[key, value] : QUrlQuery(url).queryItems())
        keys << key;
    return keys;
}
}  // namespace

// The tests share one window, engine and mailbox, set up in initTestCase(). A typical test
// delivers a mail, takes its number from newestId(), opens it with openMail() and then looks at
// the items on screen or at what the servers received. Requests and refusals add up across tests,
// so a test notes the count first and judges the difference.
class TestMailDetailPage : public QObject
{
    Q_OBJECT

    FakeTunnelService m_tunnel;
    // Must stay declared before m_mailbox: members are initialised in this order, and the
    // mailbox's clock reads this value. Nothing here moves it on, so the mailbox's time stands
    // still.
    QDateTime m_now = QDateTime::currentDateTimeUtc();
    MailboxService m_mailbox{{.clock = [this] { return m_now; }}};
    HttpsTestServer m_tracker;  // the host hostile bodies point at; it must never be asked
    HttpsTestServer m_account;  // the account host, so the program has a token to withhold
    // Filled by the connection made in initTestCase() and emptied by openMail(), so it holds the
    // notices since the latest mail was opened that way.
    QStringList m_notices;
    // Members are destroyed in reverse order, so the engine and its pages go before the servers
    // they talk to.
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    WindowDriver m_screen;

    QQuickItem *item(const QString &name) { return m_screen.item(name); }
    QQuickItem *shown(const QString &name) { return m_screen.shown(name); }
    MailDetailLogic *logic() { return ControllerRegistry::instance()->find<MailDetailLogic>(); }

    // Messages are listed newest first. The mailbox must hold at least one, because first() may
    // not be called on an empty list.
    int newestId() { return m_mailbox.messages(login, domain).first().id; }

    // Whether the question before a link opens is on screen (a dialog is no item itself).
    bool linkQuestionShown()
    {
        // The item may be missing altogether or exist unseen; both count as no question.
        QQuickItem *target = item(QStringLiteral("linkTarget"));
        return target && target->isVisible();
    }

    // Opens the page the way the mailbox does, and waits until the mail's subject shows.
    void openMail(int id, const QString &subject)
    {
        // Goes back to the bottom page, so that a mail page left by an earlier test is not
        // mistaken for the new one.
        while (PageStack::instance()->depth() > 1)
            PageStack::instance()->close(PageStack::instance()->top());
        // Notices from earlier pages are dropped before the new one opens, so a test waiting for a
        // failure notice cannot be satisfied by an old one.
        m_notices.clear();
        // Besides choosing the page's mail, these four keys are the ones the hostile mail test
        // later expects in the request itself.
        const QVariantMap route{{"action", "readMessage"}, {"login", login}, {"domain", domain}, {"id", id}};
        QVERIFY(PageStack::instance()->push(QStringLiteral("MailDetailPage"), route));
        QTRY_COMPARE(PageStack::instance()->top(), QStringLiteral("MailDetailPage"));
        // An empty subject skips this wait, for callers that expect the read to fail or do not
        // mind which mail is open.
        if (!subject.isEmpty())
            QTRY_COMPARE(shown("mailSubject")->property("text").toString(), subject);
    }

    // A body with every kind of remote reference and active content, all aimed at the tracker.
    QString hostileBody() const
    {
        const QString t = m_tracker.origin();
        // One arg() call fills every %1 with the tracker's origin. The paths differ, so a recorded
        // request would name the reference that caused it; relative.png reaches the tracker
        // through the base element.
        return QStringLiteral(
                   "<html><head><base href=\"%1/\"><link rel=stylesheet href=\"%1/s.css\">"
                   "<meta http-equiv=refresh content=\"0;url=%1/r\"><style>@import '%1/i.css';"
                   "p{background:url(%1/p.png)}</style></head>"
                   "<body background=\"%1/body.png\" onload=\"fetch('%1/onload')\">"
                   "<h1>Hostile</h1><img src=\"%1/pixel.png\" width=1 height=1>"
                   "<img srcset=\"%1/a.png 1x, %1/b.png 2x\"><img src=\"relative.png\">"
                   "<div style=\"background-image:url('%1/bg.png')\">styled</div>"
                   "<table background=\"%1/table.png\"><tr><td "
                   "style=\"background:url(%1/td.png)\">cell</td></tr></table>"
                   "<script>new Image().src='%1/script'</script>"
                   "<iframe src=\"%1/frame\"></iframe><object data=\"%1/object\"></object><embed src=\"%1/embed\">"
                   "<form action=\"%1/form\"><input type=image src=\"%1/input.png\"></form>"
                   "<a href=\"javascript:fetch('%1/js')\">js</a> <a href=\"file:///etc/passwd\">file</a> "
                   "<a href=\"https://example.test/ok\" onmouseover=\"fetch('%1/over')\">ok</a>"
                   "</body></html>")
            .arg(t);
    }

private slots:
    void initTestCase()
    {
        Ticker::useManualClock(true);
        NoticeQueue::instance()->setDurations(1, 1);
        // The signal also fires when a notice is cleared, so empty texts are skipped. Recording
        // them as they appear lets a test find a notice that has already left the screen.
        connect(NoticeQueue::instance(), &NoticeQueue::textChanged, this, [this] {
            if (!NoticeQueue::instance()->text().isEmpty())
                m_notices << NoticeQueue::instance()->text();
        });
        // Tests read back the requests these two servers received, so keeping must be on before
        // the program sends its first.
        m_mailbox.server().setKeepingRequests(true);
        m_tracker.setKeepingRequests(true);
        // The tracker has a real answer for this path, used by both the hostile body and the raw
        // Text test.
        m_tracker.routeFixed(QStringLiteral("/pixel.png"), 200, "image/png", QByteArray(8, 'x'));

        auto &settings = AppSettings::instance();
        settings.set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        settings.set(AppSettings::Key::TunnelSocket, m_tunnel.socketPath());
        settings.set(AppSettings::Key::Mirrors, QString());
        settings.set(AppSettings::Key::AccountHost, m_account.authority());
        settings.set(AppSettings::Key::MailApi, m_mailbox.origin());
        prepareLookAndLanguage();
        HttpClientConfig config;
        config.baseUrl = m_account.origin() + u'/';
        config.interceptors.append(std::make_shared<CustomInterceptor>(m_account.authority()));
        config.caFile = TestCertificates::shared().caFile();
        config.logTraffic = true;
        // Installed before the window loads, so that the program's requests go through this client
        // from the start. The configuration is moved from here and must not be used afterwards.
        HttpClient::setInstance(new HttpClient(std::move(config), this));

        m_window = loadProgramWindow(m_engine);
        m_screen.setWindow(m_window);
        QVERIFY(m_window);
        QTRY_VERIFY(ControllerRegistry::instance()->find<HomeLogic>());
        // The store opens in its own time, and the token can be written only once it is open.
        QTRY_VERIFY(PreferenceStore::instance()->isOpen());
        // With a session token stored, finding none in the mailbox request means it was withheld,
        // not that there was none to send.
        PreferenceStore::instance()->writeText(PrefKey::token, QStringLiteral("session-token-of-bob"));
    }

    void hostileMailAsksTheMailboxOnceAndNothingElse()
    {
        QVERIFY(m_mailbox.deliverHtml(login + u'@' + domain, QStringLiteral("Hostile"), hostileBody()));
        const int id = newestId();
        // Marks the end of the list as it stands; mid(mark) below then yields just the requests
        // this mail caused.
        const qsizetype mark = m_mailbox.server().requests().size();
        const qsizetype accountMark = m_account.requests().size();
        const int refusedBefore = OfflineNetworkFactory::refusedCount();

        openMail(id, QStringLiteral("Hostile"));
        // The table cell's text proves that the body arrived and was shown, so the silence checked
        // below is not that of an empty page.
        QVERIFY(shown("mailBody")->property("text").toString().contains(QStringLiteral("cell")));
        // A height above zero means the text has been laid out, the point by which its pictures
        // would have been asked for.
        QTRY_VERIFY(item("mailBody")->property("contentHeight").toReal() > 0);

        // Anything the body could set off would be under way by now; give it a bounded chance.
        QVERIFY(!QTest::qWaitFor([&] { return !m_tracker.requests().isEmpty(); }, 1500));
        QCOMPARE(m_tracker.requests().size(), 0);
        QCOMPARE(OfflineNetworkFactory::refusedCount(), refusedBefore);  // the sanitiser left nothing to refuse

        const auto requests = m_mailbox.server().requests().mid(mark);
        QCOMPARE(requests.size(), 1);
        const RecordedRequest &read = requests.first();
        QCOMPARE(read.method, QByteArray("GET"));
        QCOMPARE(read.url.path(), QStringLiteral("/api/v1/"));
        // The list stands in extra parentheses because the macro would otherwise split it at its
        // commas.
        QCOMPARE(keysOf(read.url), (QStringList{"action", "login", "domain", "id"}));
        const QUrlQuery query(read.url);
        QCOMPARE(query.queryItemValue("action"), QStringLiteral("readMessage"));
        QCOMPARE(query.queryItemValue("login"), login);
        QCOMPARE(query.queryItemValue("domain"), domain);
        QCOMPARE(query.queryItemValue("id"), QString::number(id));
        // Counting the header tells a missing one from one sent empty; it must not be there at
        // all.
        QCOMPARE(read.headerCount("token"), 0);
        QCOMPARE(read.header("device"), QByteArray("Windows"));
        QCOMPARE(m_account.requests().size(), accountMark);
    }

    // Were the sanitiser ever to let a remote image through, the engine still sends nothing.
    void engineRefusesRemoteImagesOfPageContent()
    {
        const int refusedBefore = OfflineNetworkFactory::refusedCount();
        // Uses the program's own engine, so the text is subject to the same network rules as the
        // mail page. The markup goes straight into a Text and bypasses the sanitiser.
        QQmlComponent component(&m_engine);
        component.setData(
            QStringLiteral("import QtQuick\nText { textFormat: Text.RichText; text: '<img src=\"%1/pixel.png\">"
                           "<p style=\"background-image:url(%1/bg.png)\">raw</p>' }")
                .arg(m_tracker.origin())
                .toUtf8(),
            QUrl(QStringLiteral("qrc:/Velmora/raw_body.qml")));
        // The test owns the created object: the parent item set below is a visual parent and does
        // not delete it.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *text = qobject_cast<QQuickItem *>(object.get());
        text->setParentItem(m_window->contentItem());
        // Waiting for a refusal shows that a fetch was really attempted and stopped; without it,
        // zero requests could also mean that nothing was tried.
        QTRY_VERIFY(OfflineNetworkFactory::refusedCount() > refusedBefore);
        QCOMPARE(m_tracker.requests().size(), 0);
    }

    // The index is the entry's place in the strip: 0 to 2 are the sample attachments, 3 and 4 the
    // two that the test appends, in that order.
    void downloadLinkCarriesTheWholeNameEncoded_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("blank") << 0 << "report 2026.pdf";
        // Left unencoded, the & would end the value at "a" and start a second parameter, which the
        // check of the keys would catch.
        QTest::newRow("ampersand") << 1 << "a&b notes.txt";
        // A raw # would start the fragment and cut the name down to "photo ".
        QTest::newRow("hash") << 2 << "photo #1.png";
        QTest::newRow("long name, elided on screen") << 3 << longName;
        QTest::newRow("plus, percent, equals, slash") << 4 << "x+y=50%/z?.txt";
    }

    void downloadLinkCarriesTheWholeNameEncoded()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QList<MailboxService::Attachment> attachments = MailboxService::sampleAttachments();
        attachments << MailboxService::Attachment{longName, "application/pdf", "%PDF"}
                    << MailboxService::Attachment{QStringLiteral("x+y=50%/z?.txt"), "text/plain", "z"};
        QVERIFY(m_mailbox.deliverHtml(login + u'@' + domain, QStringLiteral("Files"), QStringLiteral("<p>files</p>"),
                                      attachments));
        const int id = newestId();
        openMail(id, QStringLiteral("Files"));

        // Catches addresses of these schemes instead of letting a browser open, so it has to exist
        // before the click.
        UrlRecorder browser({QStringLiteral("https"), QStringLiteral("http")});
        QQuickItem *strip = shown(QStringLiteral("attachmentStrip"));
        QVERIFY(strip);
        // The strip scrolls sideways, as a user would swipe it: bring the entry into view.
        QVERIFY(QMetaObject::invokeMethod(strip, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 4)));
        QQuickItem *entry = shown(QStringLiteral("attachment%1").arg(index));
        QVERIFY(entry);
        QVERIFY2(m_screen.clickItem(entry), qPrintable(entry->objectName()));
        QTRY_COMPARE(browser.opened.size(), 1);
        const QUrl link = browser.opened.first();
        // With the query removed, what remains must be exactly the mailbox's API address.
        QCOMPARE(link.toString(QUrl::RemoveQuery), m_mailbox.apiUrl());
        QCOMPARE(keysOf(link), (QStringList{"action", "login", "domain", "id", "file"}));
        const QUrlQuery query(link);
        QCOMPARE(query.queryItemValue("action"), QStringLiteral("download"));
        QCOMPARE(query.queryItemValue("id"), QString::number(id));
        // Full decoding is needed for the comparison: the default form leaves some characters
        // encoded, such as %25 for the percent sign in "50%".
        QCOMPARE(query.queryItemValue("file", QUrl::FullyDecoded), name);
        QVERIFY(entry->width() <= 100);
        // The entry is at most 100 wide and must be cut exactly when its natural width is larger.
        // Tying the two together keeps the check independent of the font.
        QCOMPARE(entry->property("truncated").toBool(), entry->implicitWidth() > 100);
        // Makes sure the long name really is cut on this machine, or the row would prove nothing
        // about elided names.
        if (name == longName)
            QVERIFY(entry->property("truncated").toBool());
    }

    // A web address opens only after its real address was shown and confirmed (the host in
    // ASCII, so a look-alike name shows as what it is); anything else never opens.
    void tappedLinkOpensOnlyWebAddressesOnceConfirmed_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("shown");  // empty: no question, nothing opens
        QTest::newRow("https") << "https://example.test/page?a=1"
                               << "https://example.test/page?a=1";
        QTest::newRow("http") << "http://example.test/"
                              << "http://example.test/";
        QTest::newRow("a look-alike host")
            << QStringLiteral("https://b\u0430nk.test/login") << "https://xn--bnk-6cd.test/login";
        QTest::newRow("javascript") << "javascript:alert(document.cookie)" << QString();
        QTest::newRow("file") << "file:///etc/passwd" << QString();
        // The sanitiser keeps mailto links in the body, but the page still must not open them.
        QTest::newRow("mailto") << "mailto:someone@example.test" << QString();
        QTest::newRow("custom scheme") << "steam://run/1" << QString();
    }

    void tappedLinkOpensOnlyWebAddressesOnceConfirmed()
    {
        QFETCH(QString, link);
        QFETCH(QString, shown);
        // Any mail will do, since the link is passed in directly, so a mail page that is already
        // open is used again.
        if (PageStack::instance()->top() != QStringLiteral("MailDetailPage"))
            openMail(newestId(), QString());
        // The refused schemes are recorded as well, so an attempt to open one would be noticed.
        UrlRecorder browser({"https", "http", "file", "javascript", "mailto", "steam"});
        // The fetched column named shown hides the method of that name, hence this->.
        QQuickItem *body = this->shown("mailBody");
        QVERIFY(body);
        // Emitting the signal runs the page's handler as a tapped link would, without a mail
        // holding that link. The call is direct on the same thread, so the checks below can follow
        // at once.
        QVERIFY(QMetaObject::invokeMethod(body, "linkActivated", Q_ARG(QString, link)));
        if (shown.isEmpty()) {
            QVERIFY(!linkQuestionShown());
            QVERIFY(browser.opened.isEmpty());
            return;
        }
        QTRY_COMPARE(m_screen.textOf(QStringLiteral("linkTarget")), shown);
        QVERIFY(browser.opened.isEmpty());
        QVERIFY(m_screen.click(QStringLiteral("linkOpen")));
        // Comparing the whole list also demands that the address was opened exactly once.
        QCOMPARE(browser.opened, QList<QUrl>{QUrl(shown)});
        QTRY_VERIFY(!linkQuestionShown());
    }

    // The words of a link may name one place and its address another: the user, clicking
    // it in the mail, is shown the address, and nothing opens unless confirmed.
    void aClickedLinkShowsWhereItLeads()
    {
        QVERIFY(m_mailbox.deliverHtml(login + u'@' + domain, QStringLiteral("Your bank"),
                                      QStringLiteral("<p><a href=\"https://collector.test/x?u=1\">"
                                                     "https://bank.test/login</a></p>")));
        openMail(newestId(), QStringLiteral("Your bank"));
        QQuickItem *body = shown("mailBody");
        QTRY_VERIFY(body->property("contentHeight").toReal() > 0);
        // A point on the link's words, found as the page itself finds links.
        QPointF onLink;
        // Tries points 4 apart (x = 2, 6, 10 and so on) at half the text's height, which lies on
        // the line because the body is a single line. linkAt gives an empty text away from a link,
        // and the first hit ends the search.
        for (qreal x = 2; x < body->width() && onLink.isNull(); x += 4) {
            QString link;
            QVERIFY(QMetaObject::invokeMethod(body, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x),
                                              Q_ARG(qreal, body->property("contentHeight").toReal() / 2)));
            if (!link.isEmpty())
                onLink = QPointF(x, body->property("contentHeight").toReal() / 2);
        }
        QVERIFY(!onLink.isNull());
        // The link is drawn in the theme's link colour, readable on the grey box.
        {
            // The spy must exist before the update is requested, or the frame could be swapped
            // unnoticed. Waiting for it makes sure the grabbed picture follows a drawn frame.
            QSignalSpy swapped(m_window, &QQuickWindow::frameSwapped);
            m_window->update();
            QVERIFY(swapped.wait());
            const QImage frame = m_window->grabWindow();
            const QColor link = Theme::instance()->textPanelLink();
            const qreal y = body->property("contentHeight").toReal() / 2;
            bool seen = false;
            // Letters are thin strokes, so one point could fall between them. The search covers
            // the full width and 6 above and below the middle, and stops at the first match.
            for (qreal x = 0; x < body->width() && !seen; x += 1) {
                for (qreal dy = -6; dy <= 6 && !seen; dy += 1) {
                    // Item positions are in logical units but the grabbed picture is in device
                    // pixels: at a ratio of 2, the point (10, 20) is read at (20, 40).
                    const QPointF at = body->mapToScene(QPointF(x, y + dy)) * frame.devicePixelRatio();
                    const QColor pixel = frame.pixelColor(at.toPoint());
                    // Smoothed edges blend the colour with the background, so each channel may be
                    // off by up to 23: a link value of 100 accepts 77 to 123.
                    seen = qAbs(pixel.red() - link.red()) < 24 && qAbs(pixel.green() - link.green()) < 24
                        && qAbs(pixel.blue() - link.blue()) < 24;
                }
            }
            QVERIFY2(seen, "no pixel of the link colour on the link's line");
        }
        UrlRecorder browser({"https", "http"});
        // Real mouse events at the point found above, so the click takes the user's way through
        // the window, unlike the test that emits the signal itself.
        const auto clickLink = [&] {
            const QPoint at = body->mapToScene(onLink).toPoint();
            QTest::mouseMove(m_window, at);
            QTest::mouseClick(m_window, Qt::LeftButton, {}, at);
        };
        clickLink();
        // The question must show the address from the href, not the bank's address that the link's
        // words display.
        QTRY_COMPARE(m_screen.textOf(QStringLiteral("linkTarget")), QStringLiteral("https://collector.test/x?u=1"));
        QVERIFY(m_screen.snapshot(QStringLiteral("mail-link")));
        QVERIFY(m_screen.click(QStringLiteral("linkCancel")));
        // The question has to be gone before the second click, or it could still lie over the
        // link.
        QTRY_VERIFY(!linkQuestionShown());
        QVERIFY(browser.opened.isEmpty());

        // Cancelling must not use the link up: the same click asks again, and confirming then
        // opens it once.
        clickLink();
        QVERIFY(m_screen.click(QStringLiteral("linkOpen")));
        QCOMPARE(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://collector.test/x?u=1"))});
    }

    void failedReadShowsTheFailureAndKeepsTheLabels()
    {
        // No mail has this number, so the read fails; the subject is left empty because none will
        // arrive to wait for.
        openMail(999999, QString());
        QTRY_VERIFY(!m_notices.isEmpty());
        QVERIFY(shown("mailSubject"));
        // The subject's item stays on the page but blank, so no text from an earlier mail is left
        // standing.
        QCOMPARE(item("mailSubject")->property("text").toString(), QString());
        QVERIFY(shown("bodyBox"));
    }

    // The sample mail as a newcomer first reads it (and the screenshots with it).
    void sampleMailShowsWithItsAttachments()
    {
        const int id = m_mailbox.messages(QStringLiteral("alice"), domain).last().id;  // the sample, oldest
        while (PageStack::instance()->depth() > 1)
            PageStack::instance()->close(PageStack::instance()->top());
        // The route is built here because openMail() is tied to bob's mailbox, while this mail
        // lies in alice's.
        const QVariantMap route{{"action", "readMessage"}, {"login", "alice"}, {"domain", domain}, {"id", id}};
        QVERIFY(PageStack::instance()->push(QStringLiteral("MailDetailPage"), route));
        QTRY_COMPARE(shown("mailSubject")->property("text").toString(), MailboxService::sampleSubject());
        QTRY_COMPARE(shown("attachment2")->property("text").toString(), QStringLiteral("photo #1.png"));
        // These are the program's own placeholder words, standing where the sample mail has a
        // remote picture.
        QVERIFY(item("mailBody")->property("text").toString().contains(QStringLiteral("remote image not loaded")));
        QVERIFY(m_screen.snapshot(QStringLiteral("mail-detail")));
    }
};

// Windows, mouse events and frame grabs need a full GUI application, unlike the sanitiser's test.
QTEST_MAIN(TestMailDetailPage)
#include "tst_mail_detail_page.moc"

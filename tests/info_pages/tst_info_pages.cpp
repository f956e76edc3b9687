// The settings tab, the notifications page and the website directory, as the program
// builds them, fed by a real remote configuration from an HTTPS mirror on loopback and
// pressed like a user would.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "program_window.h"

#include "app_engine.h"
#include "app_locale.h"
#include "base/app_settings.h"
#include "config_envelope.h"
#include "config_signature.h"
#include "controller_registry.h"
#include "custom_interceptor.h"
#include "debug_log_reader.h"
#include "encrypt_util.h"
#include "fake_tunnel_service.h"
#include "home_logic.h"
#include "http/http_client.h"
#include "mirror_set.h"
#include "page_stack.h"
#include "quick_items.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "test_certificates.h"
#include "test_http_client.h"
#include "url_recorder.h"
#include "window_driver.h"

// Loads the program's window once against a signed configuration, then drives it with clicks and
// keys while a recorder takes the place of the browser. Results are read from the page stack, item
// properties, recorded addresses and the debug log. The slots run in the order they are declared
// and depend on it: the website directory opened by one slot stays open for the next two, and the
// others start on the home page with tab 2 selected. A slot that changes page or tab therefore has
// to restore it.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

const QString officialSite = QStringLiteral("https://velmora.test/home");

// Builds the mirror's body from the inside out: the website array becomes compact JSON text, that
// text becomes one string field of the outer object, and the whole object is encrypted. The key
// comes from the same settings the program reads, so both sides agree without a key written here.
QByteArray mirrorDocument()
{
    // The position decides the card's name: website1 is the second site, website2 the script and
    // website3 the local file. Reordering the entries breaks the clicks below, and adding one
    // changes the expected count of 4.
    const QJsonArray websites{
        QJsonObject{{"name", "First site"}, {"desc", "the first"}, {"url", "https://one.test/"}},
        QJsonObject{{"name", "Second site"}, {"desc", "the second"}, {"url", "https://two.test/page"}},
        QJsonObject{{"name", "Script"}, {"desc", "never opened"}, {"url", "javascript:alert(1)"}},
        QJsonObject{{"name", "Local file"}, {"desc", "never opened"}, {"url", "file:///etc/passwd"}},
    };
    const QJsonObject document{
        {"versionCode", "1"},
        {"versionName", "0.0.1"},  // not the running version: an update is offered
        {"wg", "[Interface]\nEndpoint = 203.0.113.1:51820"},
        {"notifications", "first notice\nsecond notice\n"},
        {"website", QString::fromUtf8(QJsonDocument(websites).toJson(QJsonDocument::Compact))},
    };
    return EncryptUtils::aesEncrypt(QString::fromUtf8(QJsonDocument(document).toJson()),
                                    AppSettings::instance().cipherKey())
        .toLatin1();
}

}  // namespace

class TestInfoPages : public QObject
{
    Q_OBJECT

    FakeTunnelService m_service;
    MirrorSet m_mirror;
    // The script and file schemes are caught as well, so an address that wrongly got through would
    // show up in the record instead of reaching the desktop.
    UrlRecorder m_browser{{"http", "https", "javascript", "file"}};
    // Members are destroyed in reverse order, so the engine goes before the recorder, the mirror
    // and the tunnel service declared above it.
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    WindowDriver m_driver;

    QQuickItem *item(const QString &name) { return m_driver.item(name); }

    // One Escape leaves one page, so this suits a page opened directly from home. A failed
    // QTRY_COMPARE returns only from this helper; the calling slot carries on.
    void backToHome()
    {
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_COMPARE(PageStack::instance()->top(), QStringLiteral("HomePage"));
    }

private slots:
    // Everything the program reads at its start is prepared before the window is loaded: settings,
    // mirror, signature, language and HTTP client.
    void initTestCase()
    {
        auto &settings = AppSettings::instance();
        settings.set(AppSettings::Key::Locale, QStringLiteral("en_US"));
        settings.set(AppSettings::Key::TunnelSocket, m_service.socketPath());
        settings.set(AppSettings::Key::OfficialSite, officialSite);
        settings.set(AppSettings::Key::VideoSite, QStringLiteral("https://video.test/"));
        // Kept in a variable because the signature has to cover exactly the bytes the mirror
        // serves.
        const QByteArray served = mirrorDocument();
        // The key pair is made for this run: the private half signs the document, and the public
        // half goes into the settings so that the program can check it.
        const auto signingKey = ConfigSignature::generate();
        QVERIFY(signingKey);
        m_mirror.add(200, "text/plain", served);
        m_mirror.addSignature(
            ConfigEnvelope::make(signingKey->privatePem, served, 1, QDateTime::currentDateTimeUtc().addDays(1))
                .value());
        // The addresses are read after the response and its signature have been added, and joined
        // with commas because the setting holds one string.
        settings.set(AppSettings::Key::Mirrors, m_mirror.urls().join(u','));
        settings.set(AppSettings::Key::ConfigPublicKey, signingKey->publicKey);
        AppLocale::instance()->install();

        installTestHttpClient(this);

        m_window = loadProgramWindow(m_engine);
        QVERIFY(m_window);
        m_driver.setWindow(m_window);
        QTRY_VERIFY(home());
        // This status depends on the served version 0.0.1, so seeing it shows that the
        // configuration was fetched, accepted and decrypted. The later slots rely on that, and the
        // long limit leaves time for the whole fetch.
        QTRY_COMPARE_WITH_TIMEOUT(home()->updateStatus(), QStringLiteral("There is a new version"), 30000);
        home()->switchTab(2);
    }

    void theVersionRowShowsTheStatusAndOpensTheWebSite()
    {
        QQuickItem *row = item(QStringLiteral("versionRow"));
        QVERIFY(row);
        // Label and version are joined without a space: a build numbered 1.2.3 would show
        // "Version1.2.3".
        QCOMPARE(row->property("title").toString(), QStringLiteral("Version") + QStringLiteral(VELMORA_VERSION));
        QCOMPARE(row->property("subtitle").toString(), QStringLiteral("There is a new version"));
        m_browser.opened.clear();
        QVERIFY(m_driver.click(QStringLiteral("versionRow")));
        // Comparing the whole list also fails if one click opened the address twice.
        QTRY_COMPARE(m_browser.opened, QList<QUrl>{QUrl(officialSite)});
        QCOMPARE(PageStack::instance()->top(), QStringLiteral("HomePage"));
    }

    void theWebsiteRowOpensTheDirectoryWithTheFixedTexts()
    {
        QQuickItem *row = item(QStringLiteral("websiteRow"));
        QVERIFY(row);
        // The locale is en_US, yet Chinese is expected: these two texts do not follow the chosen
        // language.
        QCOMPARE(row->property("title").toString(), QStringLiteral("网址导航"));
        QCOMPARE(row->property("subtitle").toString(), QStringLiteral("快速导航网站地址"));
        QVERIFY(m_driver.click(QStringLiteral("websiteRow")));
        QTRY_COMPARE(PageStack::instance()->top(), QStringLiteral("WebsitePage"));
        QTRY_VERIFY(item(QStringLiteral("websites")));
        // All four entries are listed, including the two that will be refused; the refusal happens
        // on opening, not when the list is filled.
        QTRY_COMPARE(item(QStringLiteral("websites"))->property("count").toInt(), 4);
    }

    void aWebsiteCardOpensItsAddressAndThePageStays()
    {
        // The recorder is shared by all slots, so addresses from earlier clicks are dropped first.
        m_browser.opened.clear();
        QVERIFY(m_driver.click(QStringLiteral("website1")));
        QTRY_COMPARE(m_browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://two.test/page"))});
        QCOMPARE(PageStack::instance()->top(), QStringLiteral("WebsitePage"));
    }

    void scriptAndFileAddressesAreNeverOpened()
    {
        m_browser.opened.clear();
        const qsizetype logBefore = debugLogText().size();
        QVERIFY(m_driver.click(QStringLiteral("website2")));
        QVERIFY(m_driver.click(QStringLiteral("website3")));
        // Waiting for two refusals, one for each click, proves that both clicks were handled. The
        // empty record checked next would also result from clicks that did nothing.
        QTRY_COMPARE(debugLogText().mid(logBefore).count(QStringLiteral("not opened in the browser")), 2);
        QVERIFY(m_browser.opened.isEmpty());
        backToHome();
    }

    void theNotificationsPageShowsEveryLine()
    {
        // The page is pushed straight onto the stack, so this slot does not depend on any entry
        // point in the home page.
        PageStack::instance()->push(QStringLiteral("NotifyPage"));
        QTRY_VERIFY(item(QStringLiteral("notifications")));
        QQuickItem *list = item(QStringLiteral("notifications"));
        QTRY_COMPARE(list->property("count").toInt(), 3);  // the final line feed gives an empty row
        // The count comes from the list as a whole; this waits until the item for the last, empty
        // row really exists.
        QTRY_VERIFY(item(QStringLiteral("notification2")));
        QVERIFY(m_driver.click(QStringLiteral("notification0")));  // press feedback only
        QCOMPARE(PageStack::instance()->top(), QStringLiteral("NotifyPage"));
        QVERIFY(m_driver.click(QStringLiteral("backButton")));
        QTRY_COMPARE(PageStack::instance()->top(), QStringLiteral("HomePage"));
    }

    void theTopBarShowsTheTitleAndItsBackButtonLeaves_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("notifications") << "NotifyPage"
                                       << "通知";
        QTest::newRow("websites") << "WebsitePage"
                                  << "网址导航";
    }
    void theTopBarShowsTheTitleAndItsBackButtonLeaves()
    {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        PageStack::instance()->push(kind);
        QTRY_COMPARE(PageStack::instance()->top(), kind);
        QQuickItem *back = nullptr;
        // The lookup is repeated inside the wait because the page may still be under construction
        // after the push.
        QTRY_VERIFY((back = item(QStringLiteral("backButton"))) && back->isVisible());  // the home frame has none
        QQuickItem *bar = back;
        // Climbs from the button to the bar that holds it, so the height and title checked below
        // belong to the same bar as the button. Running out of parents leaves null, which the next
        // check reports.
        while (bar && bar->objectName() != u"appBar")
            bar = bar->parentItem();
        QVERIFY(bar);
        QCOMPARE(bar->height(), 56.0);
        QCOMPARE(findQuickItem(bar, QStringLiteral("title"))->property("text").toString(), title);
        QVERIFY(m_driver.click(QStringLiteral("backButton")));
        QTRY_COMPARE(PageStack::instance()->top(), QStringLiteral("HomePage"));
    }

    void everyToolCardOpensItsTool_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("page");  // the page on top afterwards
        QTest::addColumn<int>("tab");
        // Three outcomes are covered: the VPN card switches to tab 0 without a page, the video
        // card stays on tab 1 and uses the browser, and the others push a page over tab 1.
        QTest::newRow("VPN") << "vpnCard"
                             << "HomePage" << 0;
        QTest::newRow("mailbox") << "tempMailCard"
                                 << "TempMailPage" << 1;
        QTest::newRow("IP location") << "ipLocationCard"
                                     << "MapPage" << 1;
        QTest::newRow("video site") << "speedTestCard"
                                    << "HomePage" << 1;
        QTest::newRow("encrypted chat") << "encryptChatCard"
                                        << "EncryptKeyListPage" << 1;
    }

    void everyToolCardOpensItsTool()
    {
        QFETCH(QString, card);
        QFETCH(QString, page);
        QFETCH(int, tab);
        QCOMPARE(home()->token(), QString());  // signed out: every tool opens all the same
        home()->switchTab(1);
        m_browser.opened.clear();
        QVERIFY2(m_driver.click(card), qPrintable(card));
        QTRY_COMPARE(PageStack::instance()->top(), page);
        QCOMPARE(home()->tabIndex(), tab);
        // The other cards expect an empty list, so a tool that also opened the browser would be
        // noticed.
        const QList<QUrl> opened = card == u"speedTestCard" ? QList<QUrl>{QUrl(QStringLiteral("https://video.test/"))}
                                                            : QList<QUrl>{};
        QTRY_COMPARE(m_browser.opened, opened);
        // Escape is sent only when a page was pushed; the VPN and video cards leave the home page
        // on top.
        if (page != u"HomePage")
            backToHome();
        // The next row selects tab 1 itself, but the account slot after the table needs tab 2.
        home()->switchTab(2);
    }

    void theAccountPanelFollowsTheToken()
    {
        auto *store = PreferenceStore::instance();
        QCOMPARE(home()->token(), QString());
        QVERIFY(item(QStringLiteral("signInLink"))->isVisible());
        QVERIFY(!item(QStringLiteral("signedInPanel"))->isVisible());

        QVERIFY(m_driver.click(QStringLiteral("signInLink")));
        QTRY_COMPARE(PageStack::instance()->top(), QStringLiteral("LoginPage"));
        PageStack::instance()->back();
        QTRY_COMPARE(PageStack::instance()->top(), QStringLiteral("HomePage"));

        // The name is stored before the token is set, so it is already there when the token change
        // brings up the signed-in panel.
        store->writeText(PrefKey::username, QStringLiteral("alice"));
        store->writeText(PrefKey::token, QStringLiteral("session-token"));
        home()->setToken(QStringLiteral("session-token"));
        QTRY_VERIFY(item(QStringLiteral("signedInPanel"))->isVisible());
        QVERIFY(!item(QStringLiteral("signInLink"))->isVisible());
        QCOMPARE(item(QStringLiteral("userName"))->property("text").toString(), QStringLiteral("用户名:alice"));

        // Signing out asks the account service first; the account tests cover it.
        home()->setToken(QString());
        QTRY_VERIFY(item(QStringLiteral("signInLink"))->isVisible());

        // The name is removed while signed out, and the next token then has to show the label
        // without "alice" left over from the earlier session.
        store->remove(PrefKey::username);  // signed in without a stored name: the label alone
        home()->setToken(QStringLiteral("another-token"));
        QTRY_COMPARE(item(QStringLiteral("userName"))->property("text").toString(), QStringLiteral("用户名:"));
        home()->setToken(QString());
    }
};

QTEST_MAIN(TestInfoPages)
#include "tst_info_pages.moc"

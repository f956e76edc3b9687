// The HTTP client end to end: real TLS to stand-in servers on 127.0.0.1 trusted through a
// test CA, the program's interceptor and loading indicator, and the real debug log.
#include "base/app_settings.h"
#include "base/debug_log.h"
#include "custom_interceptor.h"
#include "http/http_client.h"
#include "http/traffic_logger.h"
#include "http_client_setup.h"
#include "https_test_server.h"
#include "loading_indicator.h"
#include "scripted_http_server.h"
#include "test_certificates.h"
#include "unaccepting_listener.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <memory>

namespace {

// The token that config() hands to the interceptor through its hook. Tests compare the bytes the
// servers received with it, and debugLogHoldsNoCredential() searches the log for it, so it must
// stay a text that cannot turn up there by chance.
const QString storedToken = QStringLiteral("tok-5f2c9a-session");
// Given as the Content-Type of a post, this makes the client encode the body as a form and not as
// JSON. It is compared whole with the header that arrived, charset included.
const QByteArray formType = "application/x-www-form-urlencoded; charset=UTF-8";

// Runs an event loop until the task has ended, so sockets and timers of this thread keep working
// meanwhile. It has no time limit of its own: a request that might never end belongs in
// getWithin().
HttpResult await(QCoro::Task<HttpResult> &&task)
{
    return QCoro::waitFor(std::move(task));
}

}  // namespace

// Tests of one HttpClient against two local HTTPS servers. init() builds servers and client anew
// for each test and data row, so recorded requests count from zero. The settings, the loading
// indicator and the debug log belong to the whole process and carry over: init() hides the
// indicator, tests restore a setting they vary, and those that read the log start at the size it
// had when they began.
class TestHttpClient : public QObject
{
    Q_OBJECT

private:
    // Its origin is the client's base URL and its authority the one the interceptor gives the
    // token to, so relative targets land here. Pointers are used so that init() and cleanup() can
    // replace the servers for each test.
    std::unique_ptr<HttpsTestServer> m_account;  // plays the account host
    std::unique_ptr<HttpsTestServer> m_mirror;   // another host
    std::unique_ptr<HttpClient> m_client;
    // What the client's connectivity check answers. It is read at the time of the check, so a test
    // may change it after the client was built.
    bool m_online = true;

    // Needs m_account, whose address goes into both the base URL and the interceptor. The result
    // also refers to this object through the connectivity check, so a client built from it must
    // not outlive the test object.
    HttpClientConfig config(std::chrono::milliseconds connectTimeout = std::chrono::seconds(3),
                            std::chrono::milliseconds requestDeadline = std::chrono::seconds(30))
    {
        // Only the token hook is replaced. The indicator hooks stay the program's own, which is
        // why tests can watch the real LoadingIndicator change.
        const auto defaults = CustomInterceptor::defaultHooks();
        HttpClientConfig config;
        config.baseUrl = m_account->origin() + u'/';
        config.interceptors.append(std::make_shared<CustomInterceptor>(
            m_account->authority(),
            CustomInterceptor::Hooks{[] { return storedToken; }, defaults.showIndicator, defaults.hideIndicator}));
        config.connectTimeout = connectTimeout;
        config.requestDeadline = requestDeadline;
        // Writes the traffic into the real debug log. handlersSkippedWhenContextIsGone() and
        // debugLogHoldsNoCredential() read it there and would find nothing without this.
        config.logTraffic = true;
        // The servers' certificates come from the test CA, which the system does not know. With
        // this left empty the requests fail, as untrustedServerFails() shows.
        config.caFile = TestCertificates::shared().caFile();
        config.connectivityCheck = [this] { return m_online; };
        return config;
    }

    // Runs a GET with handlers, so a request that never ends fails the test instead of
    // hanging it.
    std::optional<HttpResult> getWithin(HttpClient &client, const QString &url, int waitMs, HttpOptions options = {})
    {
        // Shared with both handlers, because they may outlive this call: when the wait runs out
        // first, a late answer still writes into live memory and not into a stack frame that is
        // gone.
        auto result = std::make_shared<std::optional<HttpResult>>();
        HttpClient::deliver(
            client.get(url, {}, std::move(options)), this,
            [result](const HttpValue &value) { *result = HttpResult::success(value); },
            [result](const QString &message, int code) { *result = HttpResult::failure(message, code); });
        // Each wait of 10 ms processes events, which is what lets the request move on at all. The
        // loop ends with the first handler call or after waitMs.
        QDeadlineTimer deadline(waitMs);
        while (!result->has_value() && !deadline.hasExpired())
            QTest::qWait(10);
        // Still empty when the time ran out, so callers must check has_value() before they look at
        // the result.
        return *result;
    }

    static QByteArray jsonBody(const QJsonObject &object)
    {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

private slots:
    // Runs once, before the first init(). Test mode and the application name are set before the
    // log's path is first asked for, so that a path derived from them is the test's own and not
    // the user's. Removing the old file keeps lines of an earlier run out of this one.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(QStringLiteral("velmora-http-test"));
        QFile::remove(DebugLog::filePath());
    }

    // The order matters: config() reads the address of m_account, so the servers come before the
    // client. The route added here is the ordinary successful answer that many tests ask for
    // without setting one up themselves.
    void init()
    {
        m_account = std::make_unique<HttpsTestServer>();
        m_mirror = std::make_unique<HttpsTestServer>();
        m_online = true;
        m_client = std::make_unique<HttpClient>(config());
        m_account->routeFixed(QStringLiteral("/sys/user/sysInfo"), 200, "application/json",
                              jsonBody({{"code", 0}, {"msg", "ok"}, {"data", QJsonObject{{"username", "alice"}}}}));
        // The indicator is one object for the whole process. Left visible by an earlier test, it
        // would not change when the next request shows it, and the tests that count visibleChanged
        // would come out one short.
        LoadingIndicator::instance()->hide();
    }

    // The client goes first, while the servers it may still be connected to exist.
    void cleanup()
    {
        m_client.reset();
        m_account.reset();
        m_mirror.reset();
    }

    // Checks the client the program itself builds from the settings, and not the one from
    // config(). The two settings written here stay in place for the tests that follow.
    void startupConfigurationFollowsTheSettings()
    {
        AppSettings::instance().set(AppSettings::Key::AccountHost, m_account->authority());
        AppSettings::instance().set(AppSettings::Key::CaFile, TestCertificates::shared().caFile());
        // No parent is given, so the unique_ptr is the only owner and deletes the client at the
        // end of the test.
        std::unique_ptr<HttpClient> client(configureHttpClient(nullptr));
        QCOMPARE(HttpClient::instance(), client.get());
        QCOMPARE(client->config().baseUrl, m_account->origin() + u'/');
        QCOMPARE(client->config().connectTimeout, std::chrono::milliseconds(3000));
        QCOMPARE(client->config().interceptors.size(), 2);
        // The order of the two is part of the check: the logger comes second and so sees the
        // headers the interceptor has set on the request.
        QVERIFY(dynamic_cast<CustomInterceptor *>(client->config().interceptors[0].get()));
        QVERIFY(dynamic_cast<TrafficLogger *>(client->config().interceptors[1].get()));
        // A real request shows that the base URL and the CA file work together: the target is
        // relative, and the server is trusted only through the test CA.
        const HttpResult result = await(client->get(QStringLiteral("/sys/user/sysInfo")));
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(result.value().object()["data"].toObject()["username"].toString(), QStringLiteral("alice"));
    }

    // With the network off, a request fails before anything can be noticed of it: the indicator
    // never changes and the server records nothing. The code is -1, as for other failures that
    // have no HTTP status.
    void networkOffSendsNothing()
    {
        m_online = false;
        QSignalSpy indicator(LoadingIndicator::instance(), &LoadingIndicator::visibleChanged);
        // The elements of a braced list are evaluated from left to right, so the GET has ended
        // before the POST starts. Both are over when the loop body first runs, and the two checks
        // after the loop cover both.
        for (const HttpResult &result : {await(m_client->get(QStringLiteral("/sys/user/sysInfo"))),
                                         await(m_client->post(QStringLiteral("/token/login"), {{"username", "a"}}))}) {
            QVERIFY(!result.isSuccess());
            QCOMPARE(result.message(), QStringLiteral("网络未连接"));
            QCOMPARE(result.code(), -1);
        }
        QCOMPARE(indicator.count(), 0);
        QVERIFY(m_account->requests().isEmpty());
    }

    // One client talks to both hosts: the relative target goes to the account host, the absolute
    // URL to the mirror. The device and application headers go to the mirror as well, only the
    // token is held back.
    void tokenGoesOnlyToTheAccountHost()
    {
        m_mirror->routeFixed(QStringLiteral("/js/index.js"), 200, "text/plain", "U2FsdGVk");
        QVERIFY(await(m_client->get(QStringLiteral("/sys/user/sysInfo"))).isSuccess());
        const HttpResult mirror = await(m_client->get(m_mirror->origin() + QStringLiteral("/js/index.js")));
        QVERIFY2(mirror.isSuccess(), qPrintable(mirror.message()));
        QCOMPARE(mirror.value().text(), QStringLiteral("U2FsdGVk"));

        const RecordedRequest toAccount = m_account->requests().last();
        QCOMPARE(toAccount.header("token"), storedToken.toUtf8());
        const RecordedRequest toMirror = m_mirror->requests().last();
        QCOMPARE(toMirror.headerCount("token"), 0);
        QCOMPARE(toMirror.header("device"), QByteArray("Windows"));
        QCOMPARE(toMirror.header("application"), QByteArray("VelmoraVPN"));
        QVERIFY(m_account->requestsTo(QStringLiteral("/js/index.js")).isEmpty());
    }

    // Signed out, the account host still gets the "token" header, empty; the traffic log
    // shows the header as it went, masked only when there is a token to hide.
    void signedOutRequestsCarryAnEmptyToken_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("logged");
        QTest::newRow("nothing stored") << QString() << QByteArray("") << "header: token: ";
        QTest::newRow("an empty text stored") << QStringLiteral("") << QByteArray("") << "header: token: ";
        QTest::newRow("signed in") << storedToken << storedToken.toUtf8() << "header: token: ***";
    }

    // Looks at the token header in three places: in the request as the interceptor leaves it, at
    // the server, and in the log. The first needs no network, because onRequest() is called
    // directly.
    void signedOutRequestsCarryAnEmptyToken()
    {
        QFETCH(QString, stored);
        QFETCH(QByteArray, sent);
        QFETCH(QString, logged);
        // The interceptor's header holds the empty text, which every consumer keeps.
        CustomInterceptor interceptor(m_account->authority(), {[stored] { return stored; }});
        HttpRequest direct;
        direct.url = QUrl(m_account->origin() + QStringLiteral("/sys/user/sysInfo"));
        interceptor.onRequest(direct);
        // Asked for explicitly, because Qt treats a null and an empty QByteArray as equal and a
        // plain comparison would not tell them apart.
        QVERIFY(!direct.headers.value("token").isNull());

        QStringList log;
        HttpClientConfig signedOut = config();
        signedOut.logTraffic = false;  // the logger below writes to `log` instead
        // The logger must follow the interceptor in this list, or it would run before the token
        // header is there. Only the token hook is given, so this client leaves the indicator
        // alone.
        signedOut.interceptors = {std::make_shared<CustomInterceptor>(
                                      m_account->authority(), CustomInterceptor::Hooks{[stored] { return stored; }}),
                                  std::make_shared<TrafficLogger>([&log](const QString &line) { log << line; })};
        HttpClient client(std::move(signedOut));
        QVERIFY(await(client.get(QStringLiteral("/sys/user/sysInfo"))).isSuccess());

        const RecordedRequest request = m_account->requests().last();
        // The count proves that the header was sent. The comparison of values after it could not,
        // since an absent header read as a null array equals an empty one.
        QCOMPARE(request.headerCount("token"), 1);
        QCOMPARE(request.header("token"), sent);
        // Anchored to the start of the line, so a mention of the header elsewhere does not match.
        // The comparison then asks for exactly one such line with exactly this text.
        const QStringList tokenLines = log.filter(QRegularExpression(QStringLiteral("^header: token:")));
        QCOMPARE(tokenLines, QStringList{logged});
    }

    // A header of the request's list goes out even without a value: as the empty one.
    void aHeaderWithoutAValueGoesOutEmpty()
    {
        HttpOptions options;
        options.headers.set("X-Velmora-Empty", QByteArray());
        QVERIFY(await(m_client->get(QStringLiteral("/sys/user/sysInfo"), {}, options)).isSuccess());
        QCOMPARE(m_account->requests().last().headerCount("X-Velmora-Empty"), 1);
        QCOMPARE(m_account->requests().last().header("X-Velmora-Empty"), QByteArray(""));
    }

    // The token goes to the account host only over https, whatever else matches.
    void tokenGoesOnlyOverHttpsToTheAccountHost_data()
    {
        QTest::addColumn<QString>("accountHost");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("carriesToken");
        QTest::newRow("https, default port") << "api.velmora.test"
                                             << "https://api.velmora.test/x" << true;
        // 443 is the default port of https, so written out or left out it names the same account
        // host.
        QTest::newRow("https, port 443 written") << "api.velmora.test"
                                                 << "https://api.velmora.test:443/x" << true;
        // Host names do not depend on letter case, and QUrl lower-cases the host while parsing.
        // The comparison must therefore not be made with the text as the caller wrote it.
        QTest::newRow("letter case of the host") << "api.velmora.test"
                                                 << "https://API.Velmora.test/x" << true;
        QTest::newRow("http, same host") << "api.velmora.test"
                                         << "http://api.velmora.test/x" << false;
        // Host and port both agree with what https would use, so only the scheme is left to keep
        // the token back.
        QTest::newRow("http, same host and port 443") << "api.velmora.test"
                                                      << "http://api.velmora.test:443/x" << false;
        QTest::newRow("http, host with its port") << "127.0.0.1:8443"
                                                  << "http://127.0.0.1:8443/x" << false;
        QTest::newRow("https, host with its port") << "127.0.0.1:8443"
                                                   << "https://127.0.0.1:8443/x" << true;
        QTest::newRow("ws, same host") << "api.velmora.test"
                                       << "wss://api.velmora.test/x" << false;
        // The account host here has no port and so means 443. The same name on port 8443 counts as
        // another server.
        QTest::newRow("https, other port") << "api.velmora.test"
                                           << "https://api.velmora.test:8443/x" << false;
        // The account host's name is only the beginning of this one, so a comparison by prefix
        // would wrongly let the token through. The whole host has to match.
        QTest::newRow("https, other host") << "api.velmora.test"
                                           << "https://api.velmora.test.evil/x" << false;
    }

    // Works on the interceptor alone: the request is never sent, so the made-up hosts are never
    // looked up. Without the token the header must be missing altogether, which is stricter than
    // an empty value.
    void tokenGoesOnlyOverHttpsToTheAccountHost()
    {
        QFETCH(QString, accountHost);
        QFETCH(QString, url);
        QFETCH(bool, carriesToken);
        CustomInterceptor interceptor(accountHost, {[] { return storedToken; }, {}, {}});
        HttpRequest request;
        request.url = QUrl(url);
        interceptor.onRequest(request);
        QCOMPARE(request.headers.contains("token"), carriesToken);
        if (carriesToken)
            QCOMPARE(request.headers.value("token"), storedToken.toUtf8());
    }

    // The names differ from the program's in letter case on purpose. Header names ignore case, so
    // a replacement that looked for the exact spelling would leave the caller's header in place
    // beside the program's.
    void programHeadersReplaceTheCallers_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("Device: Web") << QByteArray("Device") << QByteArray("Web");
        QTest::newRow("DEVICE") << QByteArray("DEVICE") << QByteArray("Android");
        QTest::newRow("Application") << QByteArray("Application") << QByteArray("Other");
        QTest::newRow("forged Token") << QByteArray("Token") << QByteArray("forged");
    }

    // The same caller's header goes to both hosts, because the outcome differs for the token: the
    // account host gets the stored one in place of the caller's, and the mirror gets none, so the
    // caller's has to be removed there and not just left alone.
    void programHeadersReplaceTheCallers()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        m_mirror->routeFixed(QStringLiteral("/x"), 200, "text/plain", "ok");
        HttpOptions options;
        options.headers.set(name, value);
        QVERIFY(await(m_client->get(QStringLiteral("/sys/user/sysInfo"), {}, options)).isSuccess());
        QVERIFY(await(m_client->get(m_mirror->origin() + QStringLiteral("/x"), {}, options)).isSuccess());

        const RecordedRequest account = m_account->requests().last();
        const RecordedRequest mirror = m_mirror->requests().last();
        for (const RecordedRequest &sent : {account, mirror}) {
            // The count shows that the caller's header was replaced. If the program's had merely
            // been added, two would arrive and the value alone might still look right.
            QCOMPARE(sent.headerCount("device"), 1);
            QCOMPARE(sent.header("device"), QByteArray("Windows"));
            QCOMPARE(sent.headerCount("application"), 1);
            QCOMPARE(sent.header("application"), QByteArray("VelmoraVPN"));
        }
        QCOMPARE(account.header("token"), storedToken.toUtf8());
        QCOMPARE(mirror.headerCount("token"), 0);
    }

    // All three spellings must reach the server as /sys/device/logout. The last one also has a
    // double slash in the middle, so repeated slashes are reduced to one along the whole path, not
    // only at its start.
    void leadingSlashMakesNoDifference()
    {
        m_account->routeFixed(QStringLiteral("/sys/device/logout"), 200, "application/json", "{\"code\":0}");
        // The parameters keep the order in which they are written here. The query is compared as
        // one text, so device has to come before application.
        const HttpParams query{{"device", "Windows"}, {"application", "VelmoraVPN"}};
        for (const QString &target : {QStringLiteral("/sys/device/logout"), QStringLiteral("sys/device/logout"),
                                      QStringLiteral("//sys//device/logout")})
            QVERIFY(await(m_client->get(target, query)).isSuccess());
        const auto sent = m_account->requestsTo(QStringLiteral("/sys/device/logout"));
        QCOMPARE(sent.size(), 3);
        for (const RecordedRequest &request : sent)
            QCOMPARE(request.url.query(QUrl::FullyEncoded), QStringLiteral("device=Windows&application=VelmoraVPN"));
    }

    // Covers both methods and the statuses for which a client might be expected to act on its own.
    // A 401 and a redirected POST are handed to the caller like a 500, with the status as the
    // code.
    void statusOutsideTwoHundredsFails_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("500") << 500 << QByteArray("GET");
        QTest::newRow("401 is an ordinary failure") << 401 << QByteArray("GET");
        QTest::newRow("404 on POST") << 404 << QByteArray("POST");
        QTest::newRow("302 on POST is not followed") << 302 << QByteArray("POST");
    }

    void statusOutsideTwoHundredsFails()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, method);
        // The Location header goes out with every status, but only the 302 gives it a meaning. A
        // client that followed it would ask for /elsewhere, and the last check of this test would
        // see that request.
        m_account->route(QStringLiteral("/status"), [status](const RecordedRequest &, QHttpServerResponder &&r) {
            r.write(QByteArray("{\"code\":1}"), {{"Content-Type", "application/json"}, {"Location", "/elsewhere"}},
                    static_cast<QHttpServerResponder::StatusCode>(status));
        });
        QSignalSpy indicator(LoadingIndicator::instance(), &LoadingIndicator::visibleChanged);
        const HttpResult result = await(method == "GET" ? m_client->get(QStringLiteral("/status"))
                                                        : m_client->post(QStringLiteral("/status")));
        QVERIFY(!result.isSuccess());
        QCOMPARE(result.code(), status);
        QVERIFY2(result.message().contains(QString::number(status)), qPrintable(result.message()));
        QCOMPARE(indicator.count(), 2);  // shown, then hidden by the failure
        QVERIFY(!LoadingIndicator::instance()->isVisible());
        QVERIFY(m_account->requestsTo(QStringLiteral("/elsewhere")).isEmpty());
    }

    // The Content-Type decides how a body is read, not what the body looks like: the same envelope
    // becomes JSON or text by its header alone. An empty JSON body is a success without a value,
    // while one that is broken or cut off is a failure.
    void bodiesDecodeByContentType_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("succeeds");
        const QByteArray envelope = "{\"code\":0,\"msg\":\"ok\"}";
        QTest::newRow("JSON as application/json")
            << QByteArray("application/json") << envelope << int(HttpValue::Kind::Json) << true;
        QTest::newRow("JSON as text/plain arrives as text")
            << QByteArray("text/plain") << envelope << int(HttpValue::Kind::Text) << true;
        // This type is neither application/json nor text/json. The +json ending marks it as JSON.
        QTest::newRow("problem+json") << QByteArray("application/problem+json") << envelope
                                      << int(HttpValue::Kind::Json) << true;
        QTest::newRow("empty JSON body gives nothing")
            << QByteArray("application/json") << QByteArray() << int(HttpValue::Kind::Nothing) << true;
        QTest::newRow("invalid JSON fails")
            << QByteArray("application/json") << QByteArray("<html>oops") << int(HttpValue::Kind::Nothing) << false;
        QTest::newRow("truncated JSON fails")
            << QByteArray("text/json") << QByteArray("{\"code\":0,\"ms") << int(HttpValue::Kind::Nothing) << false;
    }

    void bodiesDecodeByContentType()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(bool, succeeds);
        m_account->routeFixed(QStringLiteral("/body"), 200, contentType, body);
        const HttpResult result = await(m_client->get(QStringLiteral("/body")));
        QCOMPARE(result.isSuccess(), succeeds);
        // A body that cannot be parsed fails the request even though the status was 200, and the
        // code is then -1 and not that status. There is no value to look at, so the row ends here.
        if (!succeeds) {
            QCOMPARE(result.code(), -1);
            QVERIFY2(result.message().contains(QStringLiteral("not valid JSON")), qPrintable(result.message()));
            QVERIFY(!LoadingIndicator::instance()->isVisible());
            return;
        }
        QCOMPARE(int(result.value().kind()), kind);
        if (result.value().isText())
            QCOMPARE(result.value().text().toUtf8(), body);
        if (result.value().isJson())
            QCOMPARE(result.value().object()["msg"].toString(), QStringLiteral("ok"));
    }

    void largeJsonIsParsed()
    {
        QJsonArray items;
        for (int i = 0; i < 6000; ++i)
            items.append(QJsonObject{{"n", i}, {"name", QStringLiteral("entry-%1").arg(i)}});
        const QByteArray body = QJsonDocument(items).toJson(QJsonDocument::Compact);
        // Guards the test itself: the body has to stay above this size for the case to count as
        // large. The shortest element, {"n":0,"name":"entry-0"}, has 24 characters, so 6000 of
        // them come to more than 144000 bytes.
        QVERIFY(body.size() > 51200);
        m_account->routeFixed(QStringLiteral("/large"), 200, "application/json", body);
        // Held by pointer so that reset() can destroy the result at a chosen moment, while the
        // copy and the array taken from it are still in use.
        auto result = std::make_unique<HttpResult>(await(m_client->get(QStringLiteral("/large"))));
        QVERIFY2(result->isSuccess(), qPrintable(result->message()));
        QCOMPARE(result->value().json().toArray().size(), 6000);

        // A large value is freed on a worker once its last holder goes; copies and parts
        // taken out before keep their data.
        const HttpValue copy = result->value();
        const QJsonArray part = result->value().json().toArray();
        result.reset();
        // Waits until the global pool has nothing left to run. Work started by the reset is then
        // over before the data is read again, so a copy that lost its data would show.
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(copy.json().toArray().last().toObject()["name"].toString(), QStringLiteral("entry-5999"));
        const HttpValue last = copy;
        QCOMPARE(part.size(), 6000);
        QCOMPARE(part.at(1234).toObject()["n"].toInt(), 1234);
        QCOMPARE(last.json().toArray().size(), 6000);
    }

    void bodyLimitAbortsLargeAnswers_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("within the limit") << qint64(8192) << true;
        QTest::newRow("beyond the limit") << qint64(1024) << false;
    }

    // The body has 4096 bytes. A limit of 8192 lets it through, and one of 1024 ends the request
    // with code -1, although the server answered 200 and sent the body in full.
    void bodyLimitAbortsLargeAnswers()
    {
        QFETCH(qint64, limit);
        QFETCH(bool, succeeds);
        m_mirror->routeFixed(QStringLiteral("/big"), 200, "text/plain", QByteArray(4096, 'z'));
        HttpOptions options;
        options.maxBodyBytes = limit;
        const HttpResult result = await(m_client->get(m_mirror->origin() + QStringLiteral("/big"), {}, options));
        QCOMPARE(result.isSuccess(), succeeds);
        if (!succeeds) {
            QCOMPARE(result.code(), -1);
            QVERIFY2(result.message().contains(QStringLiteral("larger than")), qPrintable(result.message()));
        }
    }

    // The space of "a b&c" becomes a plus and the ampersand becomes %26, which gives a+b%26c. An
    // ampersand sent as it is would end the password and begin another field.
    void passwordIsFormEncoded()
    {
        m_account->routeFixed(QStringLiteral("/token/login"), 200, "application/json", "{\"code\":0}");
        HttpOptions options;
        options.headers.set("Content-Type", formType);
        const HttpResult result = await(m_client->post(QStringLiteral("/token/login"),
                                                       {{"username", "alice"}, {"password", "a b&c"}}, {}, options));
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        const RecordedRequest sent = m_account->requests().last();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.body, QByteArray("username=alice&password=a+b%26c"));
        QCOMPARE(sent.header("Content-Type"), formType);
    }

    // Without a Content-Type from the caller the fields go out as JSON. A post without fields has
    // an empty body, not an empty object.
    void bodyEncodingFollowsContentType()
    {
        m_account->routeFixed(QStringLiteral("/json"), 200, "application/json", "{\"code\":0}");
        QVERIFY(await(m_client->post(QStringLiteral("/json"), {{"email", "a@b.c"}, {"name", "张"}})).isSuccess());
        QVERIFY(await(m_client->post(QStringLiteral("/json"))).isSuccess());
        const auto sent = m_account->requestsTo(QStringLiteral("/json"));
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json"));
        // Compared as parsed objects, so neither the order of the keys nor spacing matters. The
        // name outside ASCII shows that the text arrives as valid UTF-8.
        QCOMPARE(QJsonDocument::fromJson(sent[0].body).object(),
                 (QJsonObject{{"email", "a@b.c"}, {"name", QStringLiteral("张")}}));
        QVERIFY(sent[1].body.isEmpty());
    }

    // The third argument of post() is the query, and it follows the same rules as a form body: "p
    // w+1" becomes p+w%2B1. The plus must be escaped because a bare one stands for a space. The
    // captcha is a text, so 0042 keeps its leading zeros.
    void queryIsFormEncoded()
    {
        m_account->routeFixed(QStringLiteral("/sys/mail/register"), 200, "application/json", "{\"code\":0}");
        const HttpResult result = await(
            m_client->post(m_account->origin() + QStringLiteral("/sys/mail/register"), {},
                           {{"username", "bob"}, {"password", "p w+1"}, {"email", "b@x.io"}, {"captcha", "0042"}}));
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        // FullyEncoded returns the query with its escapes in place. The default form of QUrl may
        // decode some of them and would hide what was really sent.
        QCOMPARE(m_account->requests().last().url.query(QUrl::FullyEncoded),
                 QStringLiteral("username=bob&password=p+w%2B1&email=b%40x.io&captcha=0042"));
    }

    // The indicator is one switch shared by all requests and not a count of them: the first answer
    // hides it, even with another request still waiting. The test keeps /slow open by holding its
    // responder while /fast runs from start to end.
    void firstAnswerHidesTheSharedIndicator()
    {
        std::vector<std::shared_ptr<QHttpServerResponder>> held;
        m_account->route(QStringLiteral("/slow"), [&held](const RecordedRequest &, QHttpServerResponder &&r) {
            held.push_back(std::make_shared<QHttpServerResponder>(std::move(r)));
        });
        m_account->routeFixed(QStringLiteral("/fast"), 200, "application/json", "{\"code\":0}");

        std::optional<HttpResult> slowResult;
        HttpClient::deliver(
            m_client->get(QStringLiteral("/slow")), this,
            [&](const HttpValue &v) { slowResult = HttpResult::success(v); },
            [&](const QString &m, int c) { slowResult = HttpResult::failure(m, c); });
        // Visible without any event having been processed, so the indicator is shown in the call
        // to get() itself and not later from the event loop.
        QVERIFY(LoadingIndicator::instance()->isVisible());
        QTRY_COMPARE(held.size(), size_t(1));  // the slow request is at the server

        QVERIFY(await(m_client->get(QStringLiteral("/fast"))).isSuccess());
        QVERIFY(!LoadingIndicator::instance()->isVisible());
        // Makes sure that the slow request was still open when the indicator went away. Otherwise
        // its own answer could have hidden it.
        QVERIFY(!slowResult);

        HttpsTestServer::respond(*held.front(), 200, "application/json", "{\"code\":0,\"slow\":true}");
        QTRY_VERIFY(slowResult.has_value());
        QVERIFY(slowResult->isSuccess());
        QVERIFY(slowResult->value().object()["slow"].toBool());
        // The late answer finds the indicator already hidden and must not bring it back.
        QVERIFY(!LoadingIndicator::instance()->isVisible());
    }

    // The routes change (the tunnel comes up or goes down) while a request is on its way:
    // the idle connections go, the request in flight still gets its answer, and the next
    // request takes a new connection.
    void forgettingConnectionsSparesRequestsInFlight()
    {
        std::vector<std::shared_ptr<QHttpServerResponder>> held;
        m_account->route(QStringLiteral("/held"), [&held](const RecordedRequest &, QHttpServerResponder &&r) {
            held.push_back(std::make_shared<QHttpServerResponder>(std::move(r)));
        });
        QVERIFY(await(m_client->get(QStringLiteral("/sys/user/sysInfo"))).isSuccess());  // an idle connection

        std::optional<HttpResult> heldResult;
        HttpClient::deliver(
            m_client->get(QStringLiteral("/held")), this,
            [&](const HttpValue &v) { heldResult = HttpResult::success(v); },
            [&](const QString &m, int c) { heldResult = HttpResult::failure(m, c); });
        QTRY_COMPARE(held.size(), size_t(1));
        // Called with one request known to be at the server and unanswered. The answer is sent
        // only afterwards, so it can arrive only if the connection of that request was left alone.
        m_client->forgetConnections();
        HttpsTestServer::respond(*held.front(), 200, "application/json", "{\"code\":0}");
        QTRY_VERIFY_WITH_TIMEOUT(heldResult.has_value(), 10000);
        QVERIFY2(heldResult->isSuccess(), qPrintable(heldResult->message()));
        QVERIFY(await(m_client->get(QStringLiteral("/sys/user/sysInfo"))).isSuccess());
    }

    // Handlers belong to their context object: when it is gone, neither of them may run, though
    // the request itself goes on. The log is what shows that the answer came back, since no
    // handler is left to tell.
    void handlersSkippedWhenContextIsGone()
    {
        const qint64 logStart = QFileInfo(DebugLog::filePath()).size();
        const QByteArray answered = "response: 200 GET " + m_account->origin().toUtf8() + "/sys/user/sysInfo";
        auto context = std::make_unique<QObject>();
        int calls = 0;
        int failures = 0;
        HttpClient::deliver(
            m_client->get(QStringLiteral("/sys/user/sysInfo")), context.get(), [&](const HttpValue &) { ++calls; },
            [&](const QString &, int) { ++failures; });
        // No event has been processed since the request was started, so its answer cannot have
        // been delivered before the context is destroyed.
        context.reset();
        // Nothing is routed at /missing, so this one fails with 404 and adds that code to the
        // counter. A failure handler of the first request would add 1, so a sum of exactly 404
        // means that only the second was called.
        HttpClient::deliver(
            m_client->get(QStringLiteral("/missing")), this, [&](const HttpValue &) { ++calls; },
            [&](const QString &, int c) { failures += c; });
        QTRY_COMPARE(failures, 404);
        QTRY_COMPARE(m_account->requests().size(), 2);
        // The gone context's answer has come back too (the client logs it as it takes it): its
        // handlers had their chance, and the request is not cut off half-way by the cleanup.
        QTRY_VERIFY([&] {
            // Opened again at each try, as the file grows while the test waits. Reading from
            // logStart leaves out the lines of earlier tests.
            QFile log(DebugLog::filePath());
            return log.open(QIODevice::ReadOnly) && log.seek(logStart) && log.readAll().contains(answered);
        }());
        QCOMPARE(calls, 0);
    }

    void connectTimeOutEndsTheRequest_data()
    {
        QTest::addColumn<bool>("tcpAccepted");
        QTest::newRow("listener that never accepts") << false;
        QTest::newRow("accepted, TLS never answered") << true;
    }

    // Connecting includes the TLS handshake. In one row the TCP connection is never accepted, in
    // the other it is, but nobody answers the handshake. Both must end by the connect time-out of
    // 400 ms, far ahead of the 30 s deadline for the whole request.
    void connectTimeOutEndsTheRequest()
    {
        QFETCH(bool, tcpAccepted);
        HttpClient client(config(std::chrono::milliseconds(400)));
        UnacceptingListener unaccepting;
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const quint16 port = tcpAccepted ? silent.serverPort() : unaccepting.port();
        const HttpResult result = await(client.get(QStringLiteral("https://127.0.0.1:%1/sys/user/sysInfo").arg(port)));
        QVERIFY(!result.isSuccess());
        QCOMPARE(result.code(), -1);
        QVERIFY2(result.message().contains(QStringLiteral("timed out")), qPrintable(result.message()));
        QVERIFY(!LoadingIndicator::instance()->isVisible());
    }

    // The connect time-out is 200 ms and the answer comes after 1200 ms, six times as long. The
    // request succeeds because the timer no longer counts once the connection stands, and the
    // deadline of 30 s is still far off.
    void slowAnswerAfterConnectingIsNotCutOff()
    {
        HttpClient client(config(std::chrono::milliseconds(200)));
        m_account->route(QStringLiteral("/late"), [](const RecordedRequest &, QHttpServerResponder &&r) {
            // A responder can only be moved, while the timer's callback needs it later. Sharing it
            // keeps it alive until the callback has answered.
            auto responder = std::make_shared<QHttpServerResponder>(std::move(r));
            // Well past the connect time-out: only connecting is timed.
            QTimer::singleShot(
                1200, [responder] { HttpsTestServer::respond(*responder, 200, "application/json", "{\"code\":0}"); });
        });
        const HttpResult result = await(client.get(QStringLiteral("/late")));
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
    }

    // However slowly an answer trickles in, the request ends at its deadline like any
    // transport failure.
    void aStallingAnswerEndsAtTheDeadline_data()
    {
        QTest::addColumn<QByteArray>("sent");  // then nothing more, the connection kept open
        QTest::newRow("headers and one byte of a 1000-byte body")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000\r\n\r\nx");
        // The client knows the status and the type here but not the length, so it cannot tell from
        // a count of bytes that something is missing.
        QTest::newRow("headers of a chunked body, no chunk")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n");
        QTest::newRow("half a status line") << QByteArray("HTTP/1.1 2");
        QTest::newRow("nothing at all") << QByteArray();
    }

    // The script writes its part and leaves the connection open, so nothing but the deadline can
    // end the request. The wait of 10 s is far longer than the 600 ms deadline and only catches a
    // client that never gives up.
    void aStallingAnswerEndsAtTheDeadline()
    {
        QFETCH(QByteArray, sent);
        ScriptedHttpServer stalling([sent](QTcpSocket *socket) { socket->write(sent); });
        HttpClient client(config(std::chrono::milliseconds(200), std::chrono::milliseconds(600)));
        const auto result = getWithin(client, stalling.url(QStringLiteral("/js/index.js")), 10000);
        QVERIFY2(result.has_value(), "the request did not end");
        QVERIFY(!result->isSuccess());
        QCOMPARE(result->code(), -1);
        // The text names the 600 ms, which tells this end apart from the connect time-out of 200
        // ms, whose message says "timed out".
        QVERIFY2(result->message().contains(QStringLiteral("did not finish within 600 ms")),
                 qPrintable(result->message()));
        QVERIFY(!LoadingIndicator::instance()->isVisible());
    }

    // The deadline follows the setting, with a sane default for a value that is none.
    void theDeadlineFollowsItsSetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<qint64>("milliseconds");
        QTest::newRow("default") << QString() << qint64(30000);
        QTest::newRow("seconds") << "12" << qint64(12000);
        // Fractions of a second count: 0.5 becomes 500 ms. Reading the setting as a whole number
        // would lose them.
        QTest::newRow("a fraction") << "0.5" << qint64(500);
        QTest::newRow("zero") << "0" << qint64(30000);
        QTest::newRow("not a number") << "soon" << qint64(30000);
        // 86400 seconds is a valid number but beyond what is accepted. It gives the default of 30
        // s and is not cut down to some upper limit.
        QTest::newRow("a day") << "86400" << qint64(30000);
    }

    void theDeadlineFollowsItsSetting()
    {
        QFETCH(QString, setting);
        QFETCH(qint64, milliseconds);
        // A null text marks the row without a setting of its own, for which the usual 30 is
        // written. The test for null, not for empty, is what makes the mark.
        AppSettings::instance().set(AppSettings::Key::RequestDeadline,
                                    setting.isNull() ? QStringLiteral("30") : setting);
        std::unique_ptr<HttpClient> client(configureHttpClient(nullptr));
        QCOMPARE(client->config().requestDeadline, std::chrono::milliseconds(milliseconds));
        // The settings outlive the test, so the usual value is put back for whatever builds a
        // client from them next.
        AppSettings::instance().set(AppSettings::Key::RequestDeadline, QStringLiteral("30"));
    }

    // A status line arrived but not the whole body: the part is never taken for the answer.
    void aBodyCutShortFails_data()
    {
        // "hello" compressed with gzip.
        const QByteArray gzipHello = QByteArray::fromHex("1f8b0800000000000003cb48cdc9c9070086a6103605000000");
        // The common start of all the answers. It does not end the headers: each row adds its own
        // length or encoding and then the blank line and the body.
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
        QTest::addColumn<QByteArray>("answer");  // then the connection is closed
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("whole") << head + "Content-Length: 5\r\n\r\nhello" << true;
        QTest::newRow("short of its Content-Length") << head + "Content-Length: 100\r\n\r\nhello" << false;
        // The chunk itself is complete, five bytes and its line end. What is missing is the chunk
        // of size zero that marks the end, so the closed connection proves nothing about the body
        // being whole.
        QTest::newRow("chunked without its last chunk") << head + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"
                                                        << false;
        // Asked for uncompressed answers; Qt would take a broken gzip stream for a whole one.
        QTest::newRow("gzip though not asked for")
            << head + "Content-Encoding: gzip\r\nContent-Length: 25\r\n\r\n" + gzipHello << false;
        // Twelve bytes of the real stream and thirteen of filler make up the 25 announced. The
        // length is therefore right, and only the compressed data is broken.
        QTest::newRow("broken gzip stream") << head + "Content-Encoding: gzip\r\nContent-Length: 25\r\n\r\n"
                + gzipHello.left(12)
                + QByteArray(13, '\xff') << false;
    }

    // Every row closes the connection in an orderly way, so the client has to judge from the
    // answer alone whether the body is whole. If a part is accepted by mistake, the failure
    // message shows the text that was taken.
    void aBodyCutShortFails()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, succeeds);
        ScriptedHttpServer cutting([answer](QTcpSocket *socket) {
            socket->write(answer);
            socket->disconnectFromHost();  // after what was written has gone out
        });
        HttpClient client(config());
        const auto result = getWithin(client, cutting.url(QStringLiteral("/js/index.js")), 10000);
        QVERIFY(result.has_value());
        QVERIFY2(
            result->isSuccess() == succeeds,
            qPrintable(result->isSuccess() ? QStringLiteral("taken: ") + result->value().text() : result->message()));
        if (succeeds)
            QCOMPARE(result->value().text(), QStringLiteral("hello"));
        else
            QCOMPARE(result->code(), -1);
    }

    // Compressed answers are not asked for: Qt's decoding cannot tell a broken-off stream.
    void answersAreAskedForUncompressed()
    {
        // "identity" asks for the body as it is. It has to be set explicitly, because Qt's network
        // access otherwise adds its own Accept-Encoding and decompresses unasked.
        QVERIFY(await(m_client->get(QStringLiteral("/sys/user/sysInfo"))).isSuccess());
        QCOMPARE(m_account->requests().last().header("Accept-Encoding"), QByteArray("identity"));
    }

    // An endless body sent as fast as the client takes it, by a server that does not wait
    // for the client's thread: the client takes no more than its limit and a read buffer
    // before it gives up.
    void theBodyLimitIsHard()
    {
        // Its own thread matters: on the test's thread the server could write only while the
        // client was idle, and the count of bytes sent would say little about what the client
        // holds back.
        EndlessBodyServer endless;
        HttpClient client(config());
        HttpOptions options;
        // 1 MiB, the 1048576 bytes that the message below must name. That text also shows that the
        // limit ended the request and not the deadline.
        options.maxBodyBytes = 1024 * 1024;
        const auto result = getWithin(client, endless.url(QStringLiteral("/js/index.js")), 30000, options);
        QVERIFY(result.has_value());
        QVERIFY(!result->isSuccess());
        QVERIFY2(result->message().contains(QStringLiteral("larger than the limit of 1048576 bytes")),
                 qPrintable(result->message()));
        // What the server sent bounds what the client could hold: the limit, Qt's small
        // buffer, and the kernel's socket buffers.
        QVERIFY2(endless.bytesSent() < 16 * 1024 * 1024, qPrintable(QString::number(endless.bytesSent())));
    }

    void redirectsAreFollowedForGetUpToFive_data()
    {
        QTest::addColumn<int>("hops");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("5 redirects") << 5 << true;
        QTest::newRow("6 redirects") << 6 << false;
    }

    // With 5 hops the requests go to /hop/0 through /hop/5, and the last one answers 200. With 6
    // the request to /hop/5 gets yet another redirect, which is not followed, so the result is a
    // failure with code -1 and not with the status 302.
    void redirectsAreFollowedForGetUpToFive()
    {
        QFETCH(int, hops);
        QFETCH(bool, succeeds);
        for (int i = 0; i < hops; ++i)
            m_account->route(QStringLiteral("/hop/%1").arg(i), [i](const RecordedRequest &, QHttpServerResponder &&r) {
                r.write({{"Location", QStringLiteral("/hop/%1").arg(i + 1).toLatin1()}},
                        QHttpServerResponder::StatusCode::Found);
            });
        m_account->routeFixed(QStringLiteral("/hop/%1").arg(hops), 200, "application/json", "{\"code\":0}");
        const HttpResult result = await(m_client->get(QStringLiteral("/hop/0")));
        QCOMPARE(result.isSuccess(), succeeds);
        if (!succeeds) {
            QCOMPARE(result.code(), -1);
            QVERIFY2(result.message().contains(QStringLiteral("redirects")), qPrintable(result.message()));
        }
        // Six requests in both rows: the first one and at most five redirects. For 6 hops this is
        // min(6, 5) + 1, which shows that /hop/6 was never asked for.
        QCOMPARE(m_account->requests().size(), qMin(hops, 5) + 1);
        QVERIFY(!LoadingIndicator::instance()->isVisible());
    }

    // Nothing recognises the loop as such. The limit on redirects ends it after the first request
    // and five more, six in all, and await() returns only because of that limit.
    void redirectLoopEnds()
    {
        m_account->route(QStringLiteral("/loop"), [](const RecordedRequest &, QHttpServerResponder &&r) {
            r.write({{"Location", "/loop"}}, QHttpServerResponder::StatusCode::MovedPermanently);
        });
        const HttpResult result = await(m_client->get(QStringLiteral("/loop")));
        QVERIFY(!result.isSuccess());
        QCOMPARE(m_account->requestsTo(QStringLiteral("/loop")).size(), 6);
    }

    // The headers are decided anew for each address along the way. The first request carries the
    // token to the account host, and the redirected one must lose it while keeping the device
    // header.
    void redirectToAnotherHostCarriesNoToken()
    {
        m_mirror->routeFixed(QStringLiteral("/landing"), 200, "text/plain", "here");
        // An absolute address, since a relative Location would stay on the account host. The
        // handler keeps its own copy of it.
        const QByteArray away = (m_mirror->origin() + QStringLiteral("/landing")).toLatin1();
        m_account->route(QStringLiteral("/away"), [away](const RecordedRequest &, QHttpServerResponder &&r) {
            r.write({{"Location", away}}, QHttpServerResponder::StatusCode::TemporaryRedirect);
        });
        const HttpResult result = await(m_client->get(QStringLiteral("/away")));
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(m_account->requests().last().header("token"), storedToken.toUtf8());
        QCOMPARE(m_mirror->requests().last().headerCount("token"), 0);
        QCOMPARE(m_mirror->requests().last().header("device"), QByteArray("Windows"));
    }

    // The client differs from the others only in not knowing the test CA. The handshake fails and
    // the server records no request, so the token has not been sent to a server that could not
    // prove who it is.
    void untrustedServerFails()
    {
        HttpClientConfig untrusting = config();
        untrusting.caFile.clear();
        HttpClient client(std::move(untrusting));
        const HttpResult result = await(client.get(QStringLiteral("/sys/user/sysInfo")));
        QVERIFY(!result.isSuccess());
        QCOMPARE(result.code(), -1);
        QVERIFY(m_account->requests().isEmpty());
    }

    // Requests carrying every kind of credential go through the traffic logger into the
    // real debug log; only what they wrote is read, wherever this test runs in the order.
    void debugLogHoldsNoCredential()
    {
        const qint64 logStart = QFileInfo(DebugLog::filePath()).size();
        QVERIFY(await(m_client->get(QStringLiteral("/sys/user/sysInfo"))).isSuccess());  // carries the token
        m_account->routeFixed(QStringLiteral("/token/login"), 200, "application/json",
                              jsonBody({{"code", 0}, {"msg", "ok"}, {"token", "srv-issued-token-31337"}}));
        // A failing answer that repeats the password inside a nested object. Masking therefore has
        // to cover the bodies of failures too, and look deeper than the top level.
        m_account->routeFixed(QStringLiteral("/sys/user/resetPassword"), 500, "application/json",
                              jsonBody({{"code", 1}, {"echo", QJsonObject{{"newPassword", "n3wPa55-secret"}}}}));
        HttpOptions login;
        // The form type makes the password part of a form body. The last post of this test leaves
        // it out, so the same target also receives a password as JSON.
        login.headers = HttpHeaders{{"Content-Type", formType}, {"vcode", "774411"}};
        QVERIFY(await(m_client->post(QStringLiteral("/token/login"),
                                     {{"username", "alice"}, {"password", "hunter2 & more"}}, {}, login))
                    .isSuccess());
        QVERIFY(
            !await(m_client->post(m_account->origin() + QStringLiteral("/sys/user/resetPassword"), {},
                                  {{"username", "alice"}, {"newPassword", "n3wPa55-secret"}, {"captcha", "909182"}}))
                 .isSuccess());
        QVERIFY(await(m_client->post(QStringLiteral("/token/login"), {{"password", "json-secret-pw"}})).isSuccess());

        QFile file(DebugLog::filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.seek(logStart));
        const QString log = QString::fromUtf8(file.readAll());
        // Shows first that the requests were logged at all. Without this, an empty log would pass
        // the search for secrets below.
        QVERIFY(log.contains(QStringLiteral("request: POST ") + m_account->origin() + QStringLiteral("/token/login")));
        QVERIFY(log.contains(QStringLiteral("header: vcode: ***")));
        QVERIFY(log.contains(QStringLiteral("header: token: ***")));
        // The logger breaks long texts into lines, so a secret could lie across a break and escape
        // a plain search. Only this copy is joined, as the check of line lengths needs the breaks.
        const QString joined = QString(log).remove(u'\n');  // secrets split across wrapped lines
        // Only "hunter2" is looked for and not the whole password, because its space and ampersand
        // are encoded in a form body. The shorter part reads the same with or without encoding.
        for (const QString &secret : {storedToken, QStringLiteral("srv-issued-token-31337"), QStringLiteral("774411"),
                                      QStringLiteral("hunter2"), QStringLiteral("n3wPa55-secret"),
                                      QStringLiteral("909182"), QStringLiteral("json-secret-pw")})
            QVERIFY2(!joined.contains(secret), qPrintable(secret));
        for (const QString &line : log.split(u'\n'))
            QVERIFY(line.size() <= TrafficLogger::lineWidth);
    }
};

// Supplies main(), which creates the application object and runs the private slots in the order of
// their declaration. The moc output is included after it because the class with Q_OBJECT is
// declared in a source file and not in a header.
QTEST_MAIN(TestHttpClient)
#include "tst_http_client.moc"

/*
 * Sends GET and POST requests and turns what comes back into an HttpResult. A call is built into
 * an HttpRequest and passed through the interceptors; then each hop is one round trip whose
 * findings are gathered in an Exchange. A redirect that may be followed changes the request and
 * starts the next hop; the first other answer is judged, decoded and reported to the interceptors.
 * All hops share one deadline, and each takes the manager that is current when it starts, since
 * the manager can be replaced between them.
 */
#include "http/http_client.h"

#include "base/debug_log.h"
#include "http/body_decoding.h"
#include "http/credential_masking.h"
#include "http/form_encoding.h"
#include "http/reply_watch.h"
#include "http/traffic_logger.h"
#include "http/url_forming.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtConcurrent>
#include <utility>

// Does not own the client. As a QPointer it turns null by itself when the client is destroyed, so
// instance() then gives nullptr again.
QPointer<HttpClient> HttpClient::s_instance;

// What one round trip produced, before it is judged.
struct HttpClient::Exchange {
    // Also put back to 0 when a status line came but the body was too large or not whole; accept
    // then reports code -1 instead of the status.
    int status = 0;  // 0: no response arrived
    QByteArray contentType;
    QByteArray body;
    QUrl location;           // of a redirect
    // Also set for a complete answer outside 200 to 299. The status is kept in that case, so a 404
    // fails with code 404 and its body, while a time-out fails with -1.
    QString transportError;  // set when no usable response arrived
};

namespace {

const QString offlineMessage = QStringLiteral("网络未连接");

// Other 3xx codes, such as 300 and 304, are not followed and end as failures with their status as
// the code.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString statusClass(int status)
{
    // Integer division leaves the first digit: 404 / 100 is 4. Codes from 200 to 299 have no case
    // because statusMessage is called only for statuses outside that range.
    switch (status / 100) {
    case 1:
        return QStringLiteral("an informational answer");
    case 3:
        return QStringLiteral("a redirection");
    case 4:
        return QStringLiteral("a client error");
    case 5:
        return QStringLiteral("a server error");
    default:
        return QStringLiteral("not a valid status");
    }
}

QString statusMessage(int status, const QString &reason)
{
    // Status 404 with the reason "Not Found" gives "status 404 Not Found, which is a client
    // error". The space belongs to the reason, so an empty reason leaves "status 404, which".
    return QStringLiteral("The server answered with status %1%2, which is %3")
        .arg(status)
        .arg(reason.isEmpty() ? QString() : u' ' + reason)
        .arg(statusClass(status));
}

QString hostAndPort(const QUrl &url)
{
    // QUrl gives port -1 when the URL names none. The path and query are left out, so the time-out
    // messages built from this quote no parameters.
    return url.port() < 0 ? url.host() : url.host() + u':' + QString::number(url.port());
}

}  // namespace

HttpClient::HttpClient(HttpClientConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_manager(makeManager())
{
    // Added after the configured interceptors, so that it logs the request as they have changed
    // it.
    if (m_config.logTraffic)
        m_config.interceptors.append(std::make_shared<TrafficLogger>());
}

QNetworkAccessManager *HttpClient::makeManager()
{
    // The client is the parent, so a manager still in use is deleted along with it.
    auto *manager = new QNetworkAccessManager(this);
    // Redirects are followed here, not by Qt, so that each hop goes through the interceptors
    // again: the token header is recomputed for the new host instead of being carried along.
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Zero turns off Qt's own transfer time-out; ReplyWatch sets the time limits for each reply
    // instead.
    manager->setTransferTimeout(0);
    return manager;
}

HttpClient::~HttpClient() = default;

HttpClient *HttpClient::instance()
{
    return s_instance;
}

void HttpClient::setInstance(HttpClient *client)
{
    s_instance = client;
}

QCoro::Task<HttpResult> HttpClient::get(QString target, HttpParams query, HttpOptions options)
{
    co_return co_await execute(buildRequest("GET", target, query, {}, std::move(options)));
}

QCoro::Task<HttpResult> HttpClient::post(QString target, HttpParams body, HttpParams query, HttpOptions options)
{
    // The query comes before the body here, the reverse of this method's own parameters. Both have
    // the same type, so a swap would still compile.
    co_return co_await execute(buildRequest("POST", target, query, body, std::move(options)));
}

// Qt's clearConnectionCache() would also stop the manager's network thread under the
// requests still in flight, and those would then never finish. Instead, later requests go
// through a fresh manager (with no connections yet), and the old one goes once its last
// request has ended.
void HttpClient::forgetConnections()
{
    // The new manager is in place before the old one is looked at. Replies are children of the
    // manager that made them, so finding its children finds the requests it still carries.
    QNetworkAccessManager *previous = std::exchange(m_manager, makeManager());
    const QList<QNetworkReply *> inFlight = previous->findChildren<QNetworkReply *>();
    // Without replies no destroyed signal would ever come, and the old manager would stay until
    // the client goes.
    if (inFlight.isEmpty()) {
        previous->deleteLater();
        return;
    }
    auto remaining = std::make_shared<qsizetype>(inFlight.size());
    // The lambdas share one counter: with three replies it goes 2, 1, 0, and the last one releases
    // the manager. Deleting the manager earlier would delete replies that exchangeOnce is still
    // waiting for.
    for (QNetworkReply *reply : inFlight)
        connect(reply, &QObject::destroyed, previous, [previous, remaining] {
            // The reply is still inside its destructor at this point, so its parent must not be
            // deleted on the spot.
            if (--*remaining == 0)
                previous->deleteLater();
        });
}

void HttpClient::deliver(QCoro::Task<HttpResult> &&task, QObject *context, HttpResult::SuccessHandler onSuccess,
                         HttpResult::FailureHandler onFailure)
{
    // The handlers are moved into the lambda because this function returns while the task may
    // still be running.
    QCoro::connect(std::move(task), context,
                   [onSuccess = std::move(onSuccess), onFailure = std::move(onFailure)](const HttpResult &result) {
                       result.handle(onSuccess, onFailure);
                   });
}

HttpRequest HttpClient::buildRequest(QByteArray method, const QString &target, const HttpParams &query,
                                     const HttpParams &body, HttpOptions options) const
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = UrlForming::form(m_config.baseUrl, target, query);
    request.headers = options.headers;
    // Settled before the body is encoded, because this header decides between JSON and form
    // encoding below. A type named by the caller wins.
    if (!request.headers.contains("Content-Type"))
        request.headers.set("Content-Type", m_config.defaultContentType);
    // A caller can lower the cap but not raise it: with a configured 32 MiB, asking for 1 MiB
    // gives 1 MiB, while 0, a negative number or 64 MiB gives 32 MiB.
    if (options.maxBodyBytes <= 0 || options.maxBodyBytes > m_config.maxBodyBytes)
        options.maxBodyBytes = m_config.maxBodyBytes;
    request.options = std::move(options);
    request.bodyFields = body;
    // Without fields the body stays empty; no "{}" is sent for JSON.
    if (!body.isEmpty()) {
        if (BodyDecoding::isJsonContentType(request.headers.value("Content-Type"))) {
            QJsonObject object;
            // Values go out as JSON strings, and a repeated name keeps its last value: a=1, a=2
            // becomes {"a":"2"}. The form branch sends both pairs.
            for (const auto &[name, value] : body)
                object.insert(name, value);
            request.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
        } else {
            request.body = FormEncoding::encodeParams(body);
        }
    }
    return request;
}

void HttpClient::runRequestStages(HttpRequest &request)
{
    // Runs again on the same request for every redirect followed, so onRequest must cope with
    // headers it has set before.
    for (const auto &interceptor : m_config.interceptors)
        interceptor->onRequest(request);
}

QCoro::Task<HttpResult> HttpClient::execute(HttpRequest request)
{
    // An empty check counts as connected. When offline, the result bypasses fail(), so neither
    // onRequest nor onError is called.
    if (m_config.connectivityCheck && !m_config.connectivityCheck())
        co_return HttpResult::failure(offlineMessage, -1);  // nothing sent, no indicator

    runRequestStages(request);
    // Started once for all hops: with 30000 ms in total and 12000 ms spent on the first, the
    // second gets 18000 ms. Once it has run out the remaining time is 0, which ReplyWatch raises
    // to 1 ms.
    const QDeadlineTimer deadline(m_config.requestDeadline);
    for (int redirects = 0;; ++redirects) {
        Exchange exchange = co_await exchangeOnce(request, std::chrono::milliseconds(deadline.remainingTime()));
        // A redirected POST, or a redirect without a valid Location, is not followed; accept turns
        // it into a failure with the redirect's status as the code.
        const bool follow = request.method == "GET" && isRedirect(exchange.status) && exchange.location.isValid();
        if (!follow)
            co_return co_await accept(std::move(request), std::move(exchange));
        // The counter holds the redirects already followed. With a limit of 5 it is 5 when the
        // sixth redirect answer arrives, and that one fails.
        if (redirects == m_config.maxRedirects)
            co_return fail({request,
                            QStringLiteral("Too many redirects: more than %1 in a row").arg(m_config.maxRedirects),
                            -1,
                            {},
                            {}});
        const QUrl next = request.url.resolved(exchange.location);
        const bool downgrade = request.url.scheme() == QLatin1String("https")
            && next.scheme() != QLatin1String("https");
        if (downgrade || (next.scheme() != QLatin1String("https") && next.scheme() != QLatin1String("http")))
            co_return fail(
                {request, QStringLiteral("Refused a redirect to an insecure or unknown address"), -1, {}, {}});
        request.url = next;
        // Removed before the stages run, so the next hop carries a token only if a stage sets one
        // for the new URL. The other headers stay.
        request.headers.remove("token");
        runRequestStages(request);
    }
}

const QSslConfiguration &HttpClient::sslConfiguration()
{
    // Made on the first request: loading the TLS backend and the system's certificates
    // is work the first frame should not wait for.
    if (!m_sslConfiguration) {
        // Kept for the client's lifetime. If the CA file cannot be read, requests go on with the
        // default certificates, and the file is not tried again.
        m_sslConfiguration = QSslConfiguration::defaultConfiguration();
        if (!m_config.caFile.isEmpty() && !m_sslConfiguration->addCaCertificates(m_config.caFile))
            debugLog(QStringLiteral("http: no CA certificate could be read from ") + m_config.caFile);
    }
    return *m_sslConfiguration;
}

// The request is taken by reference across a suspension, so the caller must keep it alive until
// the task ends; execute holds it in its own frame.
QCoro::Task<HttpClient::Exchange> HttpClient::exchangeOnce(const HttpRequest &request,
                                                           std::chrono::milliseconds timeLeft)
{
    QNetworkRequest outgoing(request.url);
    // Every header of the list goes out, as the traffic log shows it: Qt would drop one
    // whose value is null, so that goes as the empty value.
    for (const auto &[name, value] : request.headers.list())
        outgoing.setRawHeader(name, value.isNull() ? QByteArray("") : value);
    // Qt's own gzip decoding takes a stream broken off part-way for a whole one; bodies here
    // are small, so they travel uncompressed and a compressed answer is refused below.
    outgoing.setRawHeader("Accept-Encoding", "identity");
    outgoing.setSslConfiguration(sslConfiguration());
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    // The coroutine may resume from within the reply's finished signal, so the reply is released
    // with deleteLater and not deleted directly. Any method other than POST is sent as GET.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        request.method == "POST" ? m_manager->post(outgoing, request.body) : m_manager->get(outgoing),
        [](QNetworkReply *r) { r->deleteLater(); });
    // Must exist before control returns to the event loop, or it would miss the reply's signals.
    // It also drains the body as it arrives, which is why the body is later taken from the watch
    // and not from the reply.
    ReplyWatch watch(reply.get(), m_config.connectTimeout, timeLeft, request.options.maxBodyBytes);
    co_await qCoro(reply.get()).waitForFinished();

    Exchange exchange;
    // The watch's flags come first: a breach aborts the reply, whose own error would only say that
    // it was cancelled. The message names the whole configured deadline, even if this hop had less
    // left.
    if (watch.deadlinePassed()) {
        exchange.transportError = QStringLiteral("The request to %1 did not finish within %2 ms")
                                      .arg(hostAndPort(request.url))
                                      .arg(m_config.requestDeadline.count());
        co_return exchange;
    }
    if (watch.timedOut()) {
        exchange.transportError = QStringLiteral("Connection timed out: no connection to %1 within %2 ms")
                                      .arg(hostAndPort(request.url))
                                      .arg(m_config.connectTimeout.count());
        co_return exchange;
    }
    if (watch.tooLarge()) {
        exchange.transportError
            = QStringLiteral("The response is larger than the limit of %1 bytes").arg(request.options.maxBodyBytes);
        co_return exchange;
    }
    // No status means the exchange failed before an answer, for instance in the name lookup, the
    // connection or the TLS handshake.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        exchange.transportError = CredentialMasking::maskUrlIn(reply->errorString(), request.url);
        co_return exchange;
    }
    exchange.status = status.toInt();
    exchange.contentType = reply->rawHeader("Content-Type");
    exchange.body = watch.takeBody();
    // Asked again because takeBody reads what the reply still held, and that last read can be the
    // one that passes the limit.
    if (watch.tooLarge()) {
        exchange.transportError
            = QStringLiteral("The response is larger than the limit of %1 bytes").arg(request.options.maxBodyBytes);
        exchange.status = 0;
        co_return exchange;
    }
    // A status line arrived, but the body did not arrive whole (cut short of its length,
    // a broken chunk, a compressed stream nobody asked for): a part is never taken for the
    // answer.
    const bool accepted = exchange.status >= 200 && exchange.status <= 299;
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (accepted && reply->error() != QNetworkReply::NoError) {
        exchange.transportError = CredentialMasking::maskUrlIn(reply->errorString(), request.url);
    } else if (accepted && !encoding.isEmpty() && encoding != "identity") {
        exchange.transportError = QStringLiteral("The server sent a compressed answer (%1), which was not asked for")
                                      .arg(QString::fromLatin1(encoding.left(32)));
    }
    if (!exchange.transportError.isEmpty()) {
        exchange.status = 0;
        exchange.body.clear();
        co_return exchange;
    }
    if (isRedirect(exchange.status))
        exchange.location = QUrl(QString::fromUtf8(reply->rawHeader("Location")));
    // Redirects get this text too; execute ignores it when it follows them.
    if (exchange.status < 200 || exchange.status > 299)
        exchange.transportError = statusMessage(
            exchange.status, reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    co_return exchange;
}

QCoro::Task<HttpResult> HttpClient::accept(HttpRequest request, Exchange exchange)
{
    if (!exchange.transportError.isEmpty())
        co_return fail({request, exchange.transportError, exchange.status > 0 ? exchange.status : -1,
                        exchange.contentType, exchange.body});

    BodyDecoding::Decoded decoded;
    // Other bodies are decoded in place, without suspending.
    if (BodyDecoding::isJsonContentType(exchange.contentType) && BodyDecoding::isLargeJson(exchange.body)) {
        // Named: g++ 12 destroys a future temporary inside a co_await expression twice.
        QFuture<BodyDecoding::Decoded> decoding = QtConcurrent::run(&BodyDecoding::decode, exchange.body,
                                                                    exchange.contentType);
        decoded = co_await decoding;
        decoded.value.releaseOnWorker();  // freed where it was made: off the UI thread
    } else {
        decoded = BodyDecoding::decode(exchange.body, exchange.contentType);
    }
    // The code is -1 although a status arrived: a 200 whose body cannot be decoded does not fail
    // with 200.
    if (!decoded.error.isEmpty())
        co_return fail({request, decoded.error, -1, exchange.contentType, exchange.body});

    const HttpResponse response{request, exchange.status, exchange.contentType, exchange.body, decoded.value};
    for (const auto &interceptor : m_config.interceptors)
        interceptor->onResponse(response);
    co_return HttpResult::success(decoded.value);
}

HttpResult HttpClient::fail(HttpFault fault)
{
    // Failures after the request stages have run return through here, so that the interceptors
    // hear of them before the caller does.
    for (const auto &interceptor : m_config.interceptors)
        interceptor->onError(fault);
    return HttpResult::failure(fault.message, fault.code);
}

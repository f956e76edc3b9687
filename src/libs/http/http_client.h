#pragma once
#include "http/connectivity_check.h"
#include "http/http_interceptor.h"
#include "http/http_result.h"
#include "http/http_types.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// Everything the one client is configured with, once, at start-up.
struct HttpClientConfig {
    QString baseUrl;  // "https://" + account host + "/"
    QList<std::shared_ptr<HttpInterceptor>> interceptors;
    std::chrono::milliseconds connectTimeout{3000};
    // The longest a request may take from start to end, redirects included; after it the
    // request fails like any transport failure.
    std::chrono::milliseconds requestDeadline{30000};
    bool logTraffic = false;  // appends the TrafficLogger last
    QByteArray defaultContentType = "application/json";
    int maxRedirects = 5;                    // followed for GET only
    qint64 maxBodyBytes = 32 * 1024 * 1024;  // per request unless it asks less
    ConnectivityCheck connectivityCheck = anyInterfaceConnected;
    QString caFile;  // an extra trusted CA (PEM)
};

// The program's one HTTP client. get and post never throw: every outcome is a Result,
// awaited as a task or handed to two handlers.
class HttpClient : public QObject
{
    Q_OBJECT

public:
    explicit HttpClient(HttpClientConfig config, QObject *parent = nullptr);
    ~HttpClient() override;

    // The client main configured; nullptr before that.
    static HttpClient *instance();
    static void setInstance(HttpClient *client);

    const HttpClientConfig &config() const { return m_config; }

    // Arguments by value: they must outlive the caller's statement.
    QCoro::Task<HttpResult> get(QString target, HttpParams query = {}, HttpOptions options = {});
    QCoro::Task<HttpResult> post(QString target, HttpParams body = {}, HttpParams query = {}, HttpOptions options = {});

    // Runs exactly one handler when the task ends, unless `context` is gone by then
    // (a page's controller closed while its request ran).
    static void deliver(QCoro::Task<HttpResult> &&task, QObject *context, HttpResult::SuccessHandler onSuccess,
                        HttpResult::FailureHandler onFailure);

    // Closes the idle connections kept for reuse; requests in flight finish as they would.
    // Called when the routes change (the tunnel came up or went down): a connection opened
    // over the old path would carry the next request from the old address, or hang where
    // the new path drops its packets.
    void forgetConnections();

private:
    const QSslConfiguration &sslConfiguration();
    struct Exchange;

    HttpRequest buildRequest(QByteArray method, const QString &target, const HttpParams &query, const HttpParams &body,
                             HttpOptions options) const;
    QCoro::Task<HttpResult> execute(HttpRequest request);
    QCoro::Task<Exchange> exchangeOnce(const HttpRequest &request, std::chrono::milliseconds timeLeft);
    QCoro::Task<HttpResult> accept(HttpRequest request, Exchange exchange);
    HttpResult fail(HttpFault fault);
    void runRequestStages(HttpRequest &request);

    HttpClientConfig m_config;
    std::optional<QSslConfiguration> m_sslConfiguration;  // see sslConfiguration()
    QNetworkAccessManager *makeManager();

    QNetworkAccessManager *m_manager;  // the one new requests use
    static QPointer<HttpClient> s_instance;
};

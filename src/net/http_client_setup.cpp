/*
 * Gathers the base URL, interceptors, time limits and CA file into one configuration, then builds
 * the client from it and installs that client for the whole program.
 */
#include "http_client_setup.h"

#include "base/app_settings.h"
#include "custom_interceptor.h"
#include "http/http_client.h"
#include "http/traffic_logger.h"
#include "user_redaction.h"

std::shared_ptr<HttpInterceptor> makeTrafficLogger()
{
    return std::make_shared<TrafficLogger>(TrafficLogger::Sink{}, redactTrafficEntry);
}

HttpClient *configureHttpClient(QObject *parent)
{
    const AppSettings &settings = AppSettings::instance();
    HttpClientConfig config;
    config.baseUrl = QStringLiteral("https://") + settings.accountHost() + u'/';
    // Gets the same host setting as the base URL, so its origin check matches requests under that
    // URL and adds the token to them.
    config.interceptors.append(std::make_shared<CustomInterceptor>(settings.accountHost()));
    config.interceptors.append(makeTrafficLogger());
    config.connectTimeout = std::chrono::seconds(3);
    config.requestDeadline = std::chrono::milliseconds(settings.requestDeadlineMs());
    config.caFile = settings.caFile();
    auto *client = new HttpClient(std::move(config), parent);
    HttpClient::setInstance(client);
    return client;
}

#pragma once
#include <QObject>
#include <memory>

#include "custom_interceptor.h"
#include "http/http_client.h"
#include "http_client_setup.h"
#include "test_certificates.h"

// Makes the program's one HTTP client as main does (its traffic logged only when asked), but
// trusting the stand-ins' test CA. The account host is nobody here (port 1), so no test's request carries a token by
// chance; the connectivity check is skipped, as a test's network namespace may have only loopback.
inline void installTestHttpClient(QObject *owner, bool logTraffic = false)
{
    HttpClientConfig config;
    config.baseUrl = QStringLiteral("https://127.0.0.1:1/");
    config.interceptors.append(std::make_shared<CustomInterceptor>(QStringLiteral("127.0.0.1:1")));
    config.caFile = TestCertificates::shared().caFile();
    config.connectivityCheck = [] { return true; };
    if (logTraffic)
        config.interceptors.append(makeTrafficLogger());
    HttpClient::setInstance(new HttpClient(std::move(config), owner));
}

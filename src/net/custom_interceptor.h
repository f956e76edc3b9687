#pragma once
#include "http/http_interceptor.h"

#include <QString>
#include <functional>

// The program's own headers and the shared loading indicator:
// - shows the indicator on every request and hides it on every answer or fault (one
//   indicator for all requests, so the first answer hides it even while others run);
// - "token" only to the account host, so the session never leaks to mirrors or tools;
// - "device" and "application" on every request, replacing the caller's own in any case.
class CustomInterceptor : public HttpInterceptor
{
public:
    struct Hooks {
        std::function<QString()> token;  // the stored session token
        std::function<void()> showIndicator;
        std::function<void()> hideIndicator;
    };

    // The account host as in the settings ("api.example.com" or "127.0.0.1:8443");
    // hooks default to the preference store and the program's loading indicator.
    explicit CustomInterceptor(const QString &accountHost, Hooks hooks = defaultHooks());

    static Hooks defaultHooks();

    void onRequest(HttpRequest &request) override;
    void onResponse(const HttpResponse &response) override;
    void onError(const HttpFault &fault) override;

    // Host and port are both compared, so another service on the same machine is not
    // the account host.
    bool isAccountHost(const QUrl &url) const;

private:
    QUrl m_accountOrigin;
    Hooks m_hooks;
};

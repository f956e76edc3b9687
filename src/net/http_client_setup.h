#pragma once
#include <QObject>
#include <memory>

class HttpClient;
class HttpInterceptor;

// main's one-time configuration of the program's HTTP client from the settings: base URL
// "https://" + account host + "/", CustomInterceptor, a 3-second connect time-out,
// traffic logging, and VELMORA_CA_FILE as an extra trusted CA. Installs it as
// HttpClient::instance() and returns it.
HttpClient *configureHttpClient(QObject *parent);

// The traffic logger that configuration puts last: every entry redacted as the diagnostics
// report is (the user's known values and the patterns) before it is wrapped into lines.
std::shared_ptr<HttpInterceptor> makeTrafficLogger();

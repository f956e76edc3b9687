#pragma once
#include <QObject>

class HttpClient;

// main's one-time configuration of the program's HTTP client from the settings: base URL
// "https://" + account host + "/", CustomInterceptor, a 3-second connect time-out,
// traffic logging, and VELMORA_CA_FILE as an extra trusted CA. Installs it as
// HttpClient::instance() and returns it.
HttpClient *configureHttpClient(QObject *parent);

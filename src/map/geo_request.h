#pragma once
#include <QCoroTask>

#include "http/http_result.h"

// The question to the IP-geolocation service: where it places the address this machine
// reaches it from. Asked by the IP location page and by the leak check (which compares
// that address with the server's).
namespace GeoRequest {
// Never throws; a failure is a failed result. Needs the program's HTTP client.
QCoro::Task<HttpResult> ask();
}  // namespace GeoRequest

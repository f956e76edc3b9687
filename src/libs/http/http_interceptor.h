#pragma once
#include "http/http_types.h"

// A stage around every request, run in the client's order. A stage passes its argument on
// by returning; onRequest may change the request before it is sent.
class HttpInterceptor
{
public:
    virtual ~HttpInterceptor() = default;
    virtual void onRequest(HttpRequest &request) = 0;
    virtual void onResponse(const HttpResponse &response) = 0;
    virtual void onError(const HttpFault &fault) = 0;
};

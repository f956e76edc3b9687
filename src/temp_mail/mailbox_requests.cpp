/*
 * Sends each mailbox request as a GET to one address built from the mail setting.
 */
#include "mailbox_requests.h"

#include "base/app_settings.h"
#include "http/http_client.h"

namespace MailboxRequests {

QString apiUrl()
{
    QString origin = AppSettings::instance().mailApi();
    // Repeats, so an origin ending in "//" still gets a single slash before "api".
    while (origin.endsWith(u'/'))
        origin.chop(1);
    return origin + QStringLiteral("/api/v1/");
}

QCoro::Task<HttpResult> ask(HttpParams query, bool answerHoldsMails)
{
    HttpOptions options;
    options.logBodies = !answerHoldsMails;
    return HttpClient::instance()->get(apiUrl(), std::move(query), options);
}

}  // namespace MailboxRequests

/*
 * Builds the endpoint from the mail setting's origin at each call and sends the query there as a
 * GET, keeping bodies that hold mails unlogged.
 */
#include "mailbox_requests.h"

#include "base/app_settings.h"
#include "http/http_client.h"
#include "service_origin.h"

namespace MailboxRequests {

QString apiUrl()
{
    return serviceOrigin(AppSettings::instance().mailApi()) + QStringLiteral("/api/v1/");
}

QCoro::Task<HttpResult> ask(HttpParams query, bool answerHoldsMails)
{
    HttpOptions options;
    options.logBodies = !answerHoldsMails;
    return HttpClient::instance()->get(apiUrl(), std::move(query), options);
}

}  // namespace MailboxRequests

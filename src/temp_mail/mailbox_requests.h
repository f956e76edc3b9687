#pragma once
#include <QCoroTask>
#include <QString>

#include "http/http_result.h"
#include "http/http_types.h"

// The mailbox service's requests, for the mailbox page and the mail page alike: one
// endpoint, the action and its values in the query.
namespace MailboxRequests {

// The setting's origin (without trailing slashes) + "/api/v1/".
QString apiUrl();

// Asks the endpoint. Answers listing or holding mails stay out of the traffic log but for
// their size: mails are private, and carry sign-in codes.
QCoro::Task<HttpResult> ask(HttpParams query, bool answerHoldsMails);

}  // namespace MailboxRequests

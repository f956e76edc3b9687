#pragma once
#include <QByteArray>

// A JSON answer of about `bytes` bytes shaped like the account service's answers:
// {"code":0,"msg":"ok","data":[{…record…}, …]} with strings, numbers and nested objects.
QByteArray largeJsonAnswer(qsizetype bytes);

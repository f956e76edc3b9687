#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

// The two DNS messages the service needs to look up a server's host name by itself (RFC 1035):
// a question for its address records, and the addresses an answer gives for that name.
// Answers come from the network, so reading one never trusts a length or a pointer in it.
namespace DnsMessage {

enum class RecordType : quint16 { a = 1, aaaa = 28 };

// A standard recursive query for `host`'s records of `type`. Empty when the host cannot be
// asked for: not a host name (labels of letters, digits, '-' and '_', at most 63 bytes each,
// 253 in all, after IDN conversion).
QByteArray query(quint16 id, const QString &host, RecordType type);

struct Reply {
    bool valid = false;             // an answer to this very question, without an error code
    QList<QHostAddress> addresses;  // the host's records of the asked type, CNAMEs followed
};

// Reads the reply to query(id, host, type). A reply with another id, another question, an
// error code or a truncated body is not valid; records for other names are never taken.
Reply readReply(const QByteArray &reply, quint16 id, const QString &host, RecordType type);

}  // namespace DnsMessage

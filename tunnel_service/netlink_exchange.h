#pragma once

#include "netlink_message.h"

#include <QString>

// One request to the kernel over a netlink socket of its own, and its whole answer: the
// socket is made for it and closed after, so no stale reply of an earlier request is ever
// read, and any thread may ask. Only the kernel's datagrams are read (a local process can
// send to our socket too); each waits at most answerLimitMs.
namespace NetlinkExchange {
constexpr int answerLimitMs = 3000;

struct Outcome {
    QString error;        // empty on success
    int errorNumber = 0;  // the kernel's errno when it refused
    bool ok() const { return error.isEmpty(); }
};

// protocol: NETLINK_ROUTE, NETLINK_GENERIC. dump: the message asks for a dump, whose parts
// go to onMessage until its end; otherwise it asks for an acknowledgement.
Outcome run(int protocol, const NetlinkMessage &message, bool dump, const NetlinkReplies::OnMessage &onMessage = {});
// A sequence number for a new message: unique within this process.
quint32 nextSequence();
}  // namespace NetlinkExchange

// A DNS reply comes from the network into the privileged tunnel service when it looks a
// server's host name up by itself. Beyond not crashing or looping: the reply is read with
// the id it carries (so the fuzzer gets past the first check), and whatever it is read as,
// the addresses are of the asked family.
#include "dns_message.h"
#include "fuzz_support.h"

#include <QtEndian>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray reply = Fuzz::bytes(data, size);
    const quint16 id = reply.size() >= 2 ? qFromBigEndian<quint16>(reply.constData()) : 0;
    const QString host = QStringLiteral("wg.example.org");
    for (const auto type : {DnsMessage::RecordType::a, DnsMessage::RecordType::aaaa}) {
        const DnsMessage::Reply read = DnsMessage::readReply(reply, id, host, type);
        FUZZ_CHECK(read.valid || read.addresses.isEmpty());
        const auto family = type == DnsMessage::RecordType::a ? QAbstractSocket::IPv4Protocol
                                                              : QAbstractSocket::IPv6Protocol;
        for (const QHostAddress &address : read.addresses)
            FUZZ_CHECK(address.protocol() == family);
    }
    return 0;
}

// A WireGuard device's dump comes from the kernel into the privileged tunnel service every
// few milliseconds while it waits for a handshake. Beyond not crashing or reading past what
// arrived: the input is read as the answer to the sequence number its first header carries
// (so the fuzzer gets past that check), and figures read from a whole answer are counts.
#include "fuzz_support.h"
#include "netlink_message.h"
#include "wg_netlink.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram = Fuzz::bytes(data, size);
    quint32 sequence = 0;
    if (datagram.size() >= 12)
        std::memcpy(&sequence, datagram.constData() + 8, sizeof sequence);
    const QString device = QStringLiteral("vm1n1");
    DeviceFigures figures;
    NetlinkReplies dump(sequence, true, [&](quint16, QByteArrayView payload) {
        return WgNetlink::addFigures(payload, device, &figures);
    });
    if (dump.read(datagram) == NetlinkReplies::Progress::done)
        FUZZ_CHECK(figures.rxBytes >= 0 && figures.txBytes >= 0 && figures.lastHandshakeSec >= 0);
    // The same bytes as the family controller's answer.
    NetlinkReplies family(sequence, false, [](quint16, QByteArrayView payload) {
        WgNetlink::familyIdIn(payload);
        return true;
    });
    family.read(datagram);
    return 0;
}

// The kernel's WireGuard spoken over netlink: the configuration as the exact bytes the
// kernel's uapi layout (linux/wireguard.h) asks for, and the device's dump read back into
// the figures. The dump comes from the kernel, but a reply that is truncated, garbled,
// oversized or not this request's gives nothing.
#include "netlink_message.h"
#include "wg_netlink.h"

#include <QTest>
#include <cstring>
#include <limits>
#include <linux/netlink.h>
#include <linux/wireguard.h>

namespace {
// Netlink's own integers are in the host's byte order, and the expected bytes below are written
// for a little-endian one: 0x15 reads as 1500.
constexpr quint16 family = 0x15;
constexpr quint32 sequence = 7;
const QString device = QStringLiteral("vm1n1");

// One byte repeated to a key's 32, so that each key is easy to tell apart in a hex dump.
QByteArray key(char byte)
{
    return QByteArray(32, byte);
}

// Takes the parsed prefix without checking that there is one, so only literals that parse may be
// passed.
IpPrefix prefix(const char *text)
{
    return *parseIpPrefix(QString::fromLatin1(text));
}

// An empty host makes a peer without an endpoint, with port 0. Any other gets 51820, which is ca6c
// in network order and 6cca in the host's.
WgPeer peer(char keyByte, const QString &host, int keepalive, QList<IpPrefix> allowed)
{
    WgPeer p;
    p.publicKey = key(keyByte);
    p.endpointHost = host;
    p.endpointPort = host.isEmpty() ? 0 : 51820;
    p.persistentKeepalive = keepalive;
    p.allowedIps = std::move(allowed);
    return p;
}

// fromHex passes over the blanks that keep the fields apart.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// nlmsghdr: length, type = the family, flags = REQUEST | ACK, sequence 7, port 0; genlmsghdr:
// WG_CMD_SET_DEVICE, version 1; WGDEVICE_A_IFNAME "vm1n1\0"; the private key. In hex.
QByteArray setHeader(const char *length)
{
    // `length` is the whole message's, as four little-endian bytes. This header takes 68 of them:
    // 16 for nlmsghdr, 4 for genlmsghdr, 12 for the name (10 padded to a multiple of 4) and 36 for
    // the key.
    return QByteArray(length) + " 1500 0500 07000000 00000000  01 01 0000  0a00 0200 766d316e3100 0000 2400 0300 "
        + key(0x11).toHex();
}

// One dump part as the kernel sends it: the device with its keys, then its peers, each
// with what UapiClient's get=1 gives too.
struct DumpPeer {
    quint64 rx = 0;
    quint64 tx = 0;
    qint64 handshakeSec = 0;
    bool figures = true;  // false: a peer continued from the part before (key and addresses only)
    int countSize = 8;    // of the byte counts, which the kernel gives as 64 bits
    int timeSize = 16;    // of the handshake's time, a __kernel_timespec
};

// Every peer gets the same public key, so the totals the rows expect come from adding up entries,
// not from telling keys apart. Nests are closed from the inside out, since an outer length covers
// the inner ones.
QByteArray dumpPart(const QList<DumpPeer> &peers, quint16 flags = NLM_F_MULTI, quint32 seq = sequence,
                    const QString &name = device)
{
    NetlinkMessage message(family, flags, seq);
    message.addFamilyHeader(hex("00 01 0000"));
    message.addString(WGDEVICE_A_IFNAME, name.toLatin1());
    message.add(WGDEVICE_A_PRIVATE_KEY, key(0x11));
    message.addU32(WGDEVICE_A_FWMARK, 0x564d);
    const qsizetype all = message.beginNest(WGDEVICE_A_PEERS);
    for (const DumpPeer &p : peers) {
        const qsizetype one = message.beginNest(0);
        message.add(WGPEER_A_PUBLIC_KEY, key(0x22));
        if (p.figures) {
            // Seconds, then nanoseconds. A timeSize of 16 takes in both; 8 leaves only the
            // seconds, which the reader has to refuse.
            const qint64 time[2] = {p.handshakeSec, 0};
            message.add(WGPEER_A_LAST_HANDSHAKE_TIME, QByteArrayView(reinterpret_cast<const char *>(time), p.timeSize));
            message.add(WGPEER_A_RX_BYTES, QByteArrayView(reinterpret_cast<const char *>(&p.rx), p.countSize));
            message.add(WGPEER_A_TX_BYTES, QByteArrayView(reinterpret_cast<const char *>(&p.tx), p.countSize));
        }
        const qsizetype allowed = message.beginNest(WGPEER_A_ALLOWEDIPS);
        message.endNest(allowed);
        message.endNest(one);
    }
    message.endNest(all);
    return message.bytes().toByteArray();
}

// A message whose body is only the four bytes of `code`, 20 bytes in all. They go in as a family
// header would, since a control message has no attribute header before its code.
QByteArray control(quint16 type, qint32 code, quint32 seq = sequence, quint16 flags = NLM_F_MULTI)
{
    NetlinkMessage message(type, flags, seq);
    message.addFamilyHeader(QByteArrayView(reinterpret_cast<const char *>(&code), sizeof code));
    return message.bytes().toByteArray();
}

const QByteArray done = control(NLMSG_DONE, 0);

// A dump's replies read as KernelPlane reads them: the figures, or nullopt when refused or unfinished.
std::optional<DeviceFigures> readDump(const QList<QByteArray> &datagrams, int *errorNumber = nullptr)
{
    DeviceFigures figures;
    // The handler refuses a message by returning false. It adds to `figures` across all datagrams,
    // so `figures` is declared first and outlives the replies object that refers to it.
    NetlinkReplies replies(sequence, true, [&figures](quint16 type, QByteArrayView payload) {
        return type == family && WgNetlink::addFigures(payload, device, &figures);
    });
    // With no datagrams at all the progress stays here, and the result is nullopt.
    NetlinkReplies::Progress progress = NetlinkReplies::Progress::needMore;
    // Reading goes on after a refusal and only the last answer counts. This works because a failed
    // NetlinkReplies stays failed, which aMessageLongerThanWhatArrivedIsRefused checks.
    for (const QByteArray &datagram : datagrams)
        progress = replies.read(datagram);
    if (errorNumber)
        *errorNumber = replies.errorNumber();
    return progress == NetlinkReplies::Progress::done ? std::optional(figures) : std::nullopt;
}

// Sets the 16-bit length at `at` of a copy.
QByteArray withLength16(QByteArray bytes, qsizetype at, quint16 length)
{
    // At 0 this rewrites the low half of the message's 32-bit length, on a little-endian host; the
    // high half is already zero in messages this short. At an attribute's start it rewrites that
    // attribute's own length.
    std::memcpy(bytes.data() + at, &length, sizeof length);
    return bytes;
}
}  // namespace

// Lets Qt Test hold a WgQuickConfig in a column. It has to stand outside any namespace and before
// the first addColumn that uses the type.
Q_DECLARE_METATYPE(WgQuickConfig)

class TestWgNetlink : public QObject
{
    Q_OBJECT
private slots:
    void setDeviceIsTheKernelsLayout_data()
    {
        QTest::addColumn<WgQuickConfig>("config");
        QTest::addColumn<QStringList>("endpoints");
        QTest::addColumn<QByteArray>("expected");

        WgQuickConfig kicked;
        kicked.privateKey = key(0x11);
        kicked.listenPort = 51820;
        kicked.peers = {peer(0x22, QStringLiteral("wg.example.org"), 0, {prefix("10.0.0.0/24"), prefix("fd00::/64")})};
        kicked.peers[0].presharedKey = key(0x33);
        // The config names a host, but the address in the message comes from the endpoints list,
        // matched to the peers by position. The lengths add up from the inside: allowed IPs 4 + 28
        // + 40 = 72 (0x48), the peer 184 (0xb8), the peers 188 (0xbc), and 68 + 24 + 188 = 280
        // (0x118) in all.
        QTest::newRow("endpoint, preshared key, the first-handshake keepalive, both families")
            << kicked << QStringList{QStringLiteral("192.0.2.1:51820")}
            << hex(setHeader("18010000")
                   + " 0600 0600 6cca 0000"                     // listen port 51820
                     " 0800 0700 4d560000  0800 0500 01000000"  // fwmark 0x564d, REPLACE_PEERS
                     " bc00 0880  b800 0080"                    // peers, the peer (nested)
                     " 2400 0100 "
                   + key(0x22).toHex() + " 2400 0200 " + key(0x33).toHex()
                   + " 0800 0300 02000000"                             // REPLACE_ALLOWEDIPS
                     " 1400 0400 0200 ca6c c0000201 0000000000000000"  // sockaddr_in 192.0.2.1:51820
                     " 0600 0500 0100 0000"                            // keepalive 1 s until the handshake
                     " 4800 0980"                                      // allowed IPs
                     " 1c00 0080 0600 0100 0200 0000 0800 0200 0a000000 0500 0300 18 000000"
                     " 2800 0080 0600 0100 0a00 0000 1400 0200 fd000000000000000000000000000000"
                     " 0500 0300 40 000000");

        WgQuickConfig listening;
        listening.privateKey = key(0x11);
        listening.peers = {peer(0x22, {}, 0, {prefix("fd00::2/128")})};
        // The listen port's attribute is left out altogether, while the keepalive is sent as an
        // explicit 0. The 1 s keepalive of the row above belongs only to a peer that has an
        // endpoint and no keepalive of its own.
        QTest::newRow("a peer without endpoint, no listen port: no keepalive")
            << listening << QStringList{QString()}
            << hex(setHeader("bc000000")
                   + " 0800 0700 4d560000  0800 0500 01000000"
                     " 6800 0880  6400 0080  2400 0100 "
                   + key(0x22).toHex()
                   + " 0800 0300 02000000  0600 0500 0000 0000  2c00 0980"
                     " 2800 0080 0600 0100 0a00 0000 1400 0200 fd000000000000000000000000000002"
                     " 0500 0300 80 000000");

        WgQuickConfig kept;
        kept.privateKey = key(0x11);
        kept.peers = {peer(0x22, QStringLiteral("2001:db8::1"), 25, {prefix("0.0.0.0/0")})};
        // The configured 25 s (0x19) goes out as it is, not replaced by 1 s. A prefix length of 0
        // is still written as an attribute.
        QTest::newRow("an IPv6 endpoint and a keepalive of its own")
            << kept << QStringList{QStringLiteral("[2001:db8::1]:51820")}
            << hex(setHeader("d0000000")
                   + " 0800 0700 4d560000  0800 0500 01000000"
                     " 7c00 0880  7800 0080  2400 0100 "
                   + key(0x22).toHex()
                   + " 0800 0300 02000000"
                     " 2000 0400 0a00 ca6c 00000000 20010db8000000000000000000000001 00000000"  // sockaddr_in6
                     " 0600 0500 1900 0000  2000 0980"
                     " 1c00 0080 0600 0100 0200 0000 0800 0200 00000000 0500 0300 00 000000");
    }
    void setDeviceIsTheKernelsLayout()
    {
        QFETCH(WgQuickConfig, config);
        QFETCH(QStringList, endpoints);
        QFETCH(QByteArray, expected);
        QString error;
        const auto message = WgNetlink::setDevice(family, sequence, device, config, endpoints, 0x564d, &error);
        QVERIFY2(message, qPrintable(error));
        // Compared as spaced hex, so that a mismatch shows readable bytes.
        QCOMPARE(message->bytes().toByteArray().toHex(' '), expected.toHex(' '));
    }

    void aNewDeviceIsOfKindWireguard()
    {
        // EXCL makes the kernel refuse a name already taken instead of changing the device that
        // has it. The kind's length, 0x0e, counts its terminating NUL: 4 + 9 + 1.
        const auto message = WgNetlink::newLink(sequence, device);
        // RTM_NEWLINK, REQUEST | ACK | EXCL | CREATE; ifinfomsg; IFLA_IFNAME; IFLA_LINKINFO { IFLA_INFO_KIND }.
        QCOMPARE(message->bytes().toByteArray().toHex(' '),
                 hex("40000000 1000 0506 07000000 00000000  00 00 0000 00000000 00000000 00000000"
                     " 0a00 0300 766d316e3100 0000  1400 1280 0e00 0100 776972656775617264 00 0000")
                     .toHex(' '));
    }

    // Each peer with an endpoint goes and comes back in the same message: its session with it.
    void aProvokedHandshakeRemovesAndAddsEachReachablePeer()
    {
        WgQuickConfig config;
        config.privateKey = key(0x11);
        config.peers = {peer(0x22, QStringLiteral("192.0.2.1"), 0, {prefix("10.0.0.0/24")}),
                        peer(0x44, {}, 0, {prefix("10.0.1.0/24")})};
        QString error;
        const auto message = WgNetlink::provokeHandshake(family, sequence, device, config,
                                                         {QStringLiteral("192.0.2.1:51820"), QString()}, &error);
        QVERIFY2(message, qPrintable(error));
        const QByteArrayView bytes = message->bytes();
        // Skips nlmsghdr and the 4 bytes of genlmsghdr, to where the attributes start.
        const auto top = readAttributes(bytes.sliced(NLMSG_HDRLEN + 4));
        QVERIFY(top);
        QCOMPARE(top->size(), 2);  // the name and the peers: no key, no REPLACE_PEERS
        QCOMPARE(top->at(1).type, quint16(WGDEVICE_A_PEERS));
        const auto peers = readAttributes(top->at(1).payload);
        QVERIFY(peers);
        // Two entries for one peer: 0x22 is removed and then added, while 0x44, which has no
        // endpoint, must not appear.
        QCOMPARE(peers->size(), 2);
        QList<quint32> flags;
        for (const NetlinkAttribute &entry : *peers) {
            const auto fields = readAttributes(entry.payload);
            QVERIFY(fields);
            QCOMPARE(fields->at(0).payload.toByteArray(), key(0x22));
            flags << *fields->at(1).u32();
        }
        // The order matters, as the kernel takes the entries one after the other: adding first and
        // removing second would leave the device without the peer.
        QCOMPARE(flags, (QList<quint32>{WGPEER_F_REMOVE_ME, WGPEER_F_REPLACE_ALLOWEDIPS}));
    }

    void aConfigurationTooLargeForOneMessageIsNotBuilt()
    {
        WgQuickConfig config;
        config.privateKey = key(0x11);
        config.peers = {peer(0x22, {}, 0, {})};
        // Each IPv6 entry takes 40 bytes, so 2000 take 80000, more than the 65535 an attribute's
        // 16-bit length can tell. Only the size counts here, so the same prefix can be repeated.
        for (int i = 0; i < 2000; ++i)
            config.peers[0].allowedIps << prefix("fd00::/64");
        QString error;
        QVERIFY(!WgNetlink::setDevice(family, sequence, device, config, {QString()}, 0, &error));
        QVERIFY(!error.isEmpty());
    }

    void theDumpGivesTheFigures_data()
    {
        QTest::addColumn<QList<QByteArray>>("datagrams");
        QTest::addColumn<qint64>("rx");
        QTest::addColumn<qint64>("tx");
        QTest::addColumn<qint64>("handshake");

        // Byte counts are added up, 100 + 200 and 10 + 20, but of the handshakes the latest is
        // taken.
        QTest::newRow("two peers, the end in the same datagram")
            << QList<QByteArray>{dumpPart({{100, 10, 1700000000}, {200, 20, 1700000100}}) + done} << qint64(300)
            << qint64(30) << qint64(1700000100);
        // The continued entry has no counts or time at all. Their absence is no error and must not
        // reset what the first part gave.
        QTest::newRow("a peer continued in the next part, the end apart")
            << QList<QByteArray>{dumpPart({{100, 10, 1700000000}}), dumpPart({{0, 0, 0, false}}), done} << qint64(100)
            << qint64(10) << qint64(1700000000);
        QTest::newRow("no handshake yet")
            << QList<QByteArray>{dumpPart({{0, 92, 0}}), done} << qint64(0) << qint64(92) << qint64(0);
        // The first message has sequence 8 instead of 7. The eight bytes at offset 20, its first
        // attribute's header and the start of the name, are overwritten, so it would be refused if
        // it were parsed before its sequence is checked.
        QTest::newRow("another request's reply passed over")
            << QList<QByteArray>{QByteArray(dumpPart({}, NLM_F_MULTI, sequence + 1)).replace(20, 8, "garbage!")
                                 + dumpPart({{5, 6, 7}}) + done}
            << qint64(5) << qint64(6) << qint64(7);
    }
    void theDumpGivesTheFigures()
    {
        QFETCH(QList<QByteArray>, datagrams);
        const auto figures = readDump(datagrams);
        QVERIFY(figures);
        QTEST(figures->rxBytes, "rx");
        QTEST(figures->txBytes, "tx");
        QTEST(figures->lastHandshakeSec, "handshake");
    }

    void aBadReplyGivesNothing_data()
    {
        QTest::addColumn<QList<QByteArray>>("datagrams");
        const QByteArray part = dumpPart({{100, 10, 1700000000}});
        // Where the peers' nest starts: after the header, the family's, name, key and fwmark.
        const qsizetype peers = NLMSG_HDRLEN + 4 + 12 + 36 + 8;

        // `done` follows the bad datagram, here as in many rows, so the row also shows that a
        // proper end does not make up for an earlier refusal.
        QTest::newRow("shorter than a header") << QList<QByteArray>{part.left(10), done};
        QTest::newRow("a message shorter than its header") << QList<QByteArray>{withLength16(part, 0, 8) + done};
        QTest::newRow("the peers' nest longer than the message")
            << QList<QByteArray>{withLength16(part, peers, 0x7fff) + done};
        QTest::newRow("an attribute shorter than its header") << QList<QByteArray>{withLength16(part, peers, 2) + done};
        QTest::newRow("counts of 32 bits") << QList<QByteArray>{dumpPart({{1, 1, 1, true, 4}}) + done};
        QTest::newRow("a handshake time of 64 bits") << QList<QByteArray>{dumpPart({{1, 1, 1, true, 8, 8}}) + done};
        // 2^63 is one more than a qint64 holds, and the figures are signed.
        QTest::newRow("a count too large to be one") << QList<QByteArray>{dumpPart({{quint64(1) << 63, 0, 0}}) + done};
        // Each 2^62 fits by itself; only their sum, 2^63, does not. The check has to cover the
        // addition, not just each count.
        QTest::newRow("counts that overflow together")
            << QList<QByteArray>{dumpPart({{quint64(1) << 62, 0, 0}, {quint64(1) << 62, 0, 0}}) + done};
        QTest::newRow("a handshake before the epoch") << QList<QByteArray>{dumpPart({{0, 0, -5}}) + done};
        QTest::newRow("another device") << QList<QByteArray>{
            dumpPart({}, NLM_F_MULTI, sequence, QStringLiteral("vm1n2")) + done};
        QTest::newRow("a part not marked as one") << QList<QByteArray>{dumpPart({}, 0) + done};
        // An error message with code 0 is an acknowledgement, which does not end a dump: that
        // takes NLMSG_DONE.
        QTest::newRow("an acknowledgement in a dump") << QList<QByteArray>{control(NLMSG_ERROR, 0)};
        // The kernel gives its errors as negative numbers, so a positive code means nothing.
        QTest::newRow("an unknown error code") << QList<QByteArray>{control(NLMSG_ERROR, 5)};
        // Cut to the 16-byte header and two bytes of the code, with the length set to 18 to match.
        // The framing is therefore consistent, and the refusal has to come from the code being
        // incomplete.
        QTest::newRow("an error without its code")
            << QList<QByteArray>{withLength16(control(NLMSG_ERROR, 0).left(18), 0, 18)};
        QTest::newRow("parts lost") << QList<QByteArray>{control(NLMSG_OVERRUN, 0)};
        // Nothing is wrong with this part; the dump is merely unfinished, and figures that may
        // lack peers are not given out.
        QTest::newRow("no end") << QList<QByteArray>{part};
        QTest::newRow("an empty datagram") << QList<QByteArray>{QByteArray()};
    }
    void aBadReplyGivesNothing()
    {
        QFETCH(QList<QByteArray>, datagrams);
        QVERIFY(!readDump(datagrams));
    }

    // What arrived ends before the message does, though the buffer holds more: as a datagram
    // cut short lands in the receiving buffer.
    void aMessageLongerThanWhatArrivedIsRefused()
    {
        const QByteArray whole = dumpPart({{100, 10, 1700000000}}) + done;
        const QByteArray part = dumpPart({{100, 10, 1700000000}});
        NetlinkReplies replies(sequence, true, [](quint16, QByteArrayView) { return true; });
        // The view stops 8 bytes short of the first message's end, yet the buffer behind it holds
        // the rest and `done` too. A reader going by the message's own length would find
        // everything in order. The handler accepts anything, so only the framing can refuse.
        QCOMPARE(replies.read(QByteArrayView(whole.constData(), part.size() - 8)), NetlinkReplies::Progress::failed);
        QCOMPARE(replies.read(done), NetlinkReplies::Progress::failed);
    }

    void theKernelsErrorIsTold()
    {
        int errorNumber = 0;
        QVERIFY(!readDump({control(NLMSG_ERROR, -ENODEV)}, &errorNumber));
        QCOMPARE(errorNumber, ENODEV);
        // The end message can carry an error as well: a dump that broke off must not pass for a
        // complete one, although a good part came before.
        QVERIFY(!readDump({dumpPart({}), control(NLMSG_DONE, -EINTR)}, &errorNumber));
        QCOMPARE(errorNumber, EINTR);
        // Below any errno the kernel has: no error of its, refused all the same.
        for (const qint32 code : {-4096, std::numeric_limits<qint32>::min()}) {
            // The smallest qint32 has no positive counterpart, so a code's range has to be checked
            // before its sign is turned.
            QVERIFY(!readDump({control(NLMSG_ERROR, code)}, &errorNumber));
            // 0 although the call before left EINTR in the variable: readDump writes the number
            // each time, also when it gives no figures.
            QCOMPARE(errorNumber, 0);
        }
    }

    void theFamilyIdIsReadFromTheControllersAnswer()
    {
        // Starts at the genlmsghdr, without the nlmsghdr. The id comes after the name, so the
        // reader has to step over the name and its padding.
        QByteArray answer = hex("01 02 0000  0e00 0200 776972656775617264 00 0000  0600 0100 1500 0000");
        QCOMPARE(WgNetlink::familyIdIn(answer), std::optional<quint16>(0x15));
        // Ends within the name, whose length says 14 bytes where only 8 are left.
        QCOMPARE(WgNetlink::familyIdIn(answer.left(12)), std::nullopt);
    }

    void endpointsAsSocketAddresses_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QByteArray>("expected");
        // The port and the address are in network order whatever the host, so port 1 is 0001; only
        // the address family before them is in the host's order.
        QTest::newRow("IPv4") << QStringLiteral("198.51.100.7:1") << hex("0200 0001 c6336407 0000000000000000");
        QTest::newRow("IPv6") << QStringLiteral("[::1]:65535")
                              << hex("0a00 ffff 00000000 00000000000000000000000000000001 00000000");
        // No port, ports outside 1 to 65535, brackets round an IPv4 address or missing round an
        // IPv6 one, a zone, a host name, nothing at all. Names are refused because only a numeric
        // address can be turned into a socket address here.
        for (const char *bad : {"198.51.100.7", "198.51.100.7:0", "198.51.100.7:65536", "[198.51.100.7]:1", "::1:5",
                                "[fe80::1%eth0]:1", "wg.example.org:51820", ""})
            QTest::newRow(bad) << QString::fromLatin1(bad) << QByteArray();
    }
    void endpointsAsSocketAddresses()
    {
        QFETCH(QString, endpoint);
        QFETCH(QByteArray, expected);
        // A refusal becomes an empty array, which cannot be confused with an address: those take
        // 16 or 28 bytes.
        QCOMPARE(WgNetlink::socketAddress(endpoint).value_or(QByteArray()).toHex(' '), expected.toHex(' '));
    }
};

QTEST_GUILESS_MAIN(TestWgNetlink)
#include "tst_wg_netlink.moc"

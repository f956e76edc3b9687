/*
 * Feeds configuration texts to parseWgQuickConfig and checks either the fields of an accepted
 * configuration or the error of a refused one. Many texts come from withInterface, whose fixed
 * layout gives the line numbers that the expected errors name. Some parsed configurations go on to
 * UapiClient, whose requests are compared with the expected protocol text. Two further tests leave
 * the parser out: parseFigures reads canned replies, and socketTakesConnections is tried on a real
 * Unix socket. The tests share only constant keys and withInterface, so their order does not
 * matter.
 */
#include "uapi_client.h"
#include "wg_quick_config.h"

#include <QTemporaryDir>
#include <QTest>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Well-formed keys (not secrets of anything real).
const QString keyA = QStringLiteral("yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=");
// The peer's key. It differs from keyA, the interface's private key, so a mix-up of the two shows
// in the comparisons.
const QString keyB = QStringLiteral("xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=");

QString withInterface(const QString &interfaceLines,
                      const QString &peerLines
                      = QStringLiteral("PublicKey = %1\nAllowedIPs = 0.0.0.0/0\nEndpoint = 192.0.2.1:51820\n"))
{
    // Each arg call runs before the parts are joined, so a percent sign in interfaceLines is left
    // alone. peerLines may lack %1: QString::arg then prints a warning and returns the text
    // unchanged, which the rows with a bad or absent public key count on.
    return QStringLiteral("[Interface]\nPrivateKey = %1\n").arg(keyA) + interfaceLines + QStringLiteral("\n[Peer]\n")
        + peerLines.arg(keyB);
}
}  // namespace

class TestWgQuickConfig : public QObject
{
    Q_OBJECT
private slots:
    void parsesAFullConfiguration()
    {
        // One text gathers the variants that must be accepted: a CRLF line ending, comments on
        // their own line and after a value, a key in lower case, a repeated Address line, lists
        // with commas and a last line without a newline.
        const QString text = QStringLiteral("# comment line\r\n"
                                            "[Interface]\n"
                                            "PrivateKey = %1\n"
                                            "Address = 10.8.0.2/24, fd00::2/64\n"
                                            "Address = 10.9.0.2\n"
                                            "DNS = 1.1.1.1, 2606:4700:4700::1111, example.org\n"
                                            "MTU = 1380\n"
                                            "ListenPort = 51000 # trailing comment\n"
                                            "\n"
                                            "[Peer]\n"
                                            "publickey = %2\n"
                                            "PresharedKey = %1\n"
                                            "AllowedIPs = 0.0.0.0/0, ::/0\n"
                                            "PersistentKeepalive = 25\n"
                                            "Endpoint = vpn.example.com:443")
                                 .arg(keyA, keyB);
        const WgQuickParseResult result = parseWgQuickConfig(text);
        QVERIFY2(result.config, qPrintable(result.error));
        const WgQuickConfig &c = *result.config;
        QCOMPARE(c.privateKey, QByteArray::fromBase64(keyA.toLatin1()));
        QCOMPARE(c.privateKey.size(), 32);
        QCOMPARE(c.addresses.size(), 3);
        QCOMPARE(c.addresses[0].toString(), QStringLiteral("10.8.0.2/24"));
        QCOMPARE(c.addresses[1].toString(), QStringLiteral("fd00::2/64"));
        // Address lines add up in file order, two items and then one, and a bare IPv4 address
        // counts as a single host, /32.
        QCOMPARE(c.addresses[2].toString(), QStringLiteral("10.9.0.2/32"));
        // The DNS line is split by kind: its IPv4 and IPv6 items are servers, while the name
        // becomes a search domain.
        QCOMPARE(c.dnsServers.size(), 2);
        QCOMPARE(c.dnsSearchDomains, QStringList{QStringLiteral("example.org")});
        QCOMPARE(c.mtu, 1380);
        QCOMPARE(c.listenPort, 51000);
        QCOMPARE(c.peers.size(), 1);
        const WgPeer &p = c.peers[0];
        QCOMPARE(p.publicKey, QByteArray::fromBase64(keyB.toLatin1()));
        QCOMPARE(p.presharedKey.size(), 32);
        QCOMPARE(p.allowedIps.size(), 2);
        QVERIFY(p.allowedIps[0].isDefaultRoute() && !p.allowedIps[0].isIPv6());
        QVERIFY(p.allowedIps[1].isDefaultRoute() && p.allowedIps[1].isIPv6());
        QCOMPARE(p.endpointHost, QStringLiteral("vpn.example.com"));
        QCOMPARE(p.endpointPort, quint16(443));
        QCOMPARE(p.persistentKeepalive, 25);
    }

    void parsesEndpointForms_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("ipv4") << "203.0.113.9:51820"
                              << "203.0.113.9" << 51820;
        // The brackets keep the address's own colons apart from the one before the port, and they
        // are not part of the stored host.
        QTest::newRow("ipv6") << "[2001:db8::1]:443"
                              << "2001:db8::1" << 443;
        QTest::newRow("name") << "node-3.example.net:1"
                              << "node-3.example.net" << 1;
    }
    void parsesEndpointForms()
    {
        QFETCH(QString, endpoint);
        // A peer without AllowedIPs is accepted, so these rows can test the endpoint alone.
        const auto result = parseWgQuickConfig(
            withInterface({}, QStringLiteral("PublicKey = %1\nEndpoint = ") + endpoint + u'\n'));
        QVERIFY2(result.config, qPrintable(result.error));
        QTEST(result.config->peers[0].endpointHost, "host");
        // QTEST needs the same type on both sides: the column holds int, the port is a quint16.
        QTEST(int(result.config->peers[0].endpointPort), "port");
    }

    // Hooks would run commands chosen by whoever wrote the configuration: they are recorded
    // as ignored and nothing else is done with them.
    void ignoresHookKeys()
    {
        const auto result = parseWgQuickConfig(withInterface(
            QStringLiteral("PreUp = touch /tmp/a\nPostUp = rm -rf /\nPreDown = x\nPostDown = y\nSaveConfig = true\n")));
        QVERIFY2(result.config, qPrintable(result.error));
        // Five keys give five entries, so SaveConfig is ignored along with the four hooks. The
        // loop then looks for pieces of two of the values, since an entry must not carry what the
        // line asked for.
        QCOMPARE(result.config->ignoredKeys.size(), 5);
        for (const QString &entry : result.config->ignoredKeys)
            QVERIFY(!entry.contains(QStringLiteral("/tmp")) && !entry.contains(QStringLiteral("rm ")));
    }

    void rejectsMalformedInput_data()
    {
        // errorPart is only a piece of the message, so the wording around it may change. Where it
        // starts with "line N" the position is pinned as well.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("errorPart");
        // Forty base64 characters give 30 bytes: the encoding is valid, but a key needs 32.
        const QString shortKey = QStringLiteral("yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3f");
        QTest::newRow("empty") << QString() << "no [Interface]";
        QTest::newRow("no peer") << QStringLiteral("[Interface]\nPrivateKey = %1\n").arg(keyA) << "no [Peer]";
        QTest::newRow("no private key") << QStringLiteral("[Interface]\n[Peer]\nPublicKey = %1\n").arg(keyB)
                                        << "no PrivateKey";
        QTest::newRow("peer without public key")
            << withInterface({}, QStringLiteral("AllowedIPs = 10.0.0.0/8\n")) << "no PublicKey";
        QTest::newRow("short key") << withInterface({}, QStringLiteral("PublicKey = ") + shortKey + u'\n')
                                   << "line 5: PublicKey is not a base64";
        // A star takes the place of one digit, so the length stays at 44 characters and only the
        // alphabet is wrong.
        QTest::newRow("key not base64") << withInterface(
            {}, QStringLiteral("PublicKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3f*mk=\n"))
                                        << "PublicKey is not a base64";
        // The last digit before the padding carries four bits of the key and two unused bits that
        // must be zero. B has the value 1, so one of them is set. A lenient decoder would still
        // give 32 bytes, which means a length check alone would let this key through.
        QTest::newRow("key with stray low bits")
            << withInterface({}, QStringLiteral("PublicKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmB=\n"))
            << "PublicKey is not a base64";
        QTest::newRow("bad preshared key") << withInterface({}, QStringLiteral("PublicKey = %1\nPresharedKey = abc\n"))
                                           << "PresharedKey is not a base64";
        QTest::newRow("address octet") << withInterface(QStringLiteral("Address = 10.0.0.300/24"))
                                       << "line 3: Address holds an item that is not an address";
        QTest::newRow("address prefix") << withInterface(QStringLiteral("Address = 10.0.0.2/33"))
                                        << "line 3: Address holds an item";
        QTest::newRow("address shorthand")
            << withInterface(QStringLiteral("Address = 10.1/8")) << "line 3: Address holds an item";
        // The whole item has to parse: a good address followed by other text is refused, not cut
        // at the semicolon.
        QTest::newRow("address with option")
            << withInterface(QStringLiteral("Address = 10.0.0.2/24;reboot")) << "Address";
        QTest::newRow("allowed ips v6 prefix")
            << withInterface({}, QStringLiteral("PublicKey = %1\nAllowedIPs = ::/129\n")) << "AllowedIPs holds an item";
        QTest::newRow("mtu text") << withInterface(QStringLiteral("MTU = big")) << "MTU is not a number";
        QTest::newRow("mtu small") << withInterface(QStringLiteral("MTU = 100")) << "MTU is outside 576..65535";
        QTest::newRow("port zero") << withInterface(QStringLiteral("ListenPort = 0"))
                                   << "ListenPort is outside 1..65535";
        QTest::newRow("port large") << withInterface(QStringLiteral("ListenPort = 70000"))
                                    << "ListenPort is outside 1..65535";
        QTest::newRow("endpoint without port")
            << withInterface({}, QStringLiteral("PublicKey = %1\nEndpoint = 192.0.2.1\n")) << "not host:port";
        // 65536 is one past the largest port and would wrap to 0 in a quint16, so the range has to
        // be checked before the value is narrowed.
        QTest::newRow("endpoint port range")
            << withInterface({}, QStringLiteral("PublicKey = %1\nEndpoint = 192.0.2.1:65536\n"))
            << "Endpoint port is outside 1..65535";
        // The text has the host:port shape, so it is the host check that must refuse it. A bad
        // address in brackets, as in the next row, already fails as "not host:port".
        QTest::newRow("endpoint shell text")
            << withInterface({}, QStringLiteral("PublicKey = %1\nEndpoint = $(reboot):1\n")) << "no valid host";
        QTest::newRow("endpoint bad v6") << withInterface({}, QStringLiteral("PublicKey = %1\nEndpoint = [zz::1]:1\n"))
                                         << "not host:port";
        QTest::newRow("empty endpoint") << withInterface({}, QStringLiteral("PublicKey = %1\nEndpoint = \n"))
                                        << "not host:port";
        // The minus sign makes the value "not a number", so -1 is not reported as out of range.
        QTest::newRow("keepalive") << withInterface({}, QStringLiteral("PublicKey = %1\nPersistentKeepalive = -1\n"))
                                   << "PersistentKeepalive is not a number";
        QTest::newRow("dns garbage") << withInterface(QStringLiteral("DNS = ;;"))
                                     << "DNS holds an item that is neither";
        // Only certain keys are ignored. Others without support, such as Table, refuse the whole
        // text, so a setting is not dropped unnoticed.
        QTest::newRow("unknown key") << withInterface(QStringLiteral("Table = off"))
                                     << "unsupported key in [Interface]";
        QTest::newRow("unknown peer key")
            << withInterface({}, QStringLiteral("PublicKey = %1\nBogus = 1\n")) << "unsupported key in [Peer]";
        // Hooks are passed over in [Interface] only; the same key in [Peer] is an error.
        QTest::newRow("hook in peer") << withInterface({}, QStringLiteral("PublicKey = %1\nPostUp = x\n"))
                                      << "does not belong in [Peer]";
        QTest::newRow("unknown section") << QStringLiteral("[Wat]\n") << "unknown section";
        QTest::newRow("key before section")
            << QStringLiteral("PrivateKey = %1\n").arg(keyA) << "key outside of a section";
        QTest::newRow("no equals") << withInterface(QStringLiteral("Address")) << "expected 'Key = Value'";
        QTest::newRow("second interface") << withInterface(QStringLiteral("[Interface]")) << "second [Interface]";
        // MTU may be given once, unlike Address, whose lines add up. Refusing the second line
        // keeps the result from depending on which of the two wins.
        QTest::newRow("duplicate key") << withInterface(QStringLiteral("MTU = 1400\nMTU = 1300")) << "given twice";
    }
    void rejectsMalformedInput()
    {
        QFETCH(QString, text);
        QFETCH(QString, errorPart);
        const WgQuickParseResult result = parseWgQuickConfig(text);
        // A refused text yields no configuration at all, not a partly filled one.
        QVERIFY(!result.config);
        QVERIFY2(result.error.contains(errorPart), qPrintable(result.error));
        // Errors are logged and sent to clients: they must never carry key material.
        QVERIFY(!result.error.contains(keyA) && !result.error.contains(keyB));
    }

    // A value in the wrong place may be the private key (a line pasted into a section
    // header, a key under the wrong name): errors name the line and the key, never a value.
    void errorsNeverQuoteAValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("errorPart");
        const QString secret = QStringLiteral("Zm8vR1E5JE3yLTWsT7ClvM6zNQdeiUQ1BADvEPkyJwH=");
        QTest::newRow("key in a section header")
            << QStringLiteral("[Interface] PrivateKey = %1\n").arg(secret) << "line 1: unknown section header";
        QTest::newRow("key as an Address") << withInterface(QStringLiteral("Address = ") + secret) << "line 3: Address";
        // The first item is good, so the parser has to reach the second before it fails, and the
        // error may still not quote it.
        QTest::newRow("key among Addresses")
            << withInterface(QStringLiteral("Address = 10.0.0.2/32, ") + secret) << "line 3: Address";
        QTest::newRow("key as DNS") << withInterface(QStringLiteral("DNS = ") + secret) << "line 3: DNS";
        QTest::newRow("key as MTU") << withInterface(QStringLiteral("MTU = ") + secret) << "line 3: MTU";
        QTest::newRow("key as ListenPort")
            << withInterface(QStringLiteral("ListenPort = ") + secret) << "line 3: ListenPort";
        QTest::newRow("key as AllowedIPs")
            << withInterface({}, QStringLiteral("PublicKey = %1\nAllowedIPs = ") + secret + u'\n')
            << "line 6: AllowedIPs";
        QTest::newRow("key as Endpoint") << withInterface(
            {}, QStringLiteral("PublicKey = %1\nEndpoint = ") + secret + u'\n')
                                         << "line 6: Endpoint";
        // With ":1" added the text has a port, so the secret now sits in the host part and takes
        // another path than in the row above.
        QTest::newRow("key as Endpoint host")
            << withInterface({}, QStringLiteral("PublicKey = %1\nEndpoint = ") + secret + QStringLiteral(":1\n"))
            << "line 6: Endpoint";
        QTest::newRow("key as PersistentKeepalive")
            << withInterface({}, QStringLiteral("PublicKey = %1\nPersistentKeepalive = ") + secret + u'\n')
            << "line 6: PersistentKeepalive";
    }

    void errorsNeverQuoteAValue()
    {
        QFETCH(QString, text);
        QFETCH(QString, errorPart);
        const WgQuickParseResult result = parseWgQuickConfig(text);
        QVERIFY(!result.config);
        // The message must begin with the line and the key, which is stricter than the contains
        // check in rejectsMalformedInput.
        QVERIFY2(result.error.startsWith(errorPart), qPrintable(result.error));
        // Must stay equal to the text in the data function, or the loop below searches for
        // something the rows never held.
        const QString secret = QStringLiteral("Zm8vR1E5JE3yLTWsT7ClvM6zNQdeiUQ1BADvEPkyJwH=");
        // Pieces are searched because an error might quote a shortened value. Windows of 8
        // characters start at 0, 4 and so on up to 36 in the 44-character text. A quoted run of 11
        // characters or more always holds a full window: at worst it begins 3 characters before
        // the next window, and 3 + 8 = 11.
        for (qsizetype start = 0; start + 8 <= secret.size(); start += 4)
            QVERIFY2(!result.error.contains(secret.mid(start, 8)), qPrintable(result.error));
    }

    // Sane limits: many routes block the service, a short address prefix escapes policy
    // routing. A configuration at each limit is taken, one beyond it refused.
    void limitsAreEnforced_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");  // empty: taken
        const auto peers = [](int count, int allowedEach) {
            QString text = QStringLiteral("[Interface]\nPrivateKey = %1\nAddress = 10.0.0.2/32\n").arg(keyA);
            for (int p = 0; p < count; ++p) {
                QStringList allowed;
                for (int a = 0; a < allowedEach; ++a)
                    allowed << QStringLiteral("10.%1.%2.0/24").arg(p).arg(a);
                text += QStringLiteral("[Peer]\nPublicKey = %1\nAllowedIPs = %2\n").arg(keyB, allowed.join(u','));
            }
            return text;
        };
        QTest::newRow("16 peers") << peers(16, 1) << QString();
        QTest::newRow("17 peers") << peers(17, 1) << "more than 16 [Peer] sections";
        QTest::newRow("256 AllowedIPs") << peers(1, 256) << QString();
        QTest::newRow("257 AllowedIPs") << peers(1, 257) << "AllowedIPs: more than 256 in all";
        // The limit covers the whole configuration: 129 routes are fine for one peer, but the
        // second brings the sum to 258, so the error names the second peer's line.
        QTest::newRow("257 AllowedIPs over peers") << peers(2, 129) << "line 9: AllowedIPs: more than 256 in all";
        QTest::newRow("3400 AllowedIPs") << peers(2, 1700) << "AllowedIPs: more than 256 in all";
        // The shortest prefix taken is 8 for IPv4 and 16 for IPv6. This holds for Address only:
        // AllowedIPs may be /0, as parsesAFullConfiguration shows.
        QTest::newRow("address /8") << withInterface(QStringLiteral("Address = 10.0.0.2/8")) << QString();
        QTest::newRow("address /7") << withInterface(QStringLiteral("Address = 10.0.0.2/7"))
                                    << "line 3: Address has a prefix shorter than /8";
        QTest::newRow("address /0") << withInterface(QStringLiteral("Address = 10.0.0.2/0"))
                                    << "line 3: Address has a prefix shorter than /8";
        QTest::newRow("v6 address /16") << withInterface(QStringLiteral("Address = fd00::2/16")) << QString();
        QTest::newRow("v6 address /0") << withInterface(QStringLiteral("Address = fd00::2/0"))
                                       << "line 3: Address has a prefix shorter than /16";
        // Each item is held to the limit of its own family, and the good IPv4 item in front must
        // not end the check early.
        QTest::newRow("v6 address /15 after a good one")
            << withInterface(QStringLiteral("Address = 10.0.0.2/32, fd00::2/15"))
            << "line 3: Address has a prefix shorter than /16";
    }

    void limitsAreEnforced()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        const WgQuickParseResult result = parseWgQuickConfig(text);
        // An empty error marks a row that must be taken, so the checks for a refusal are skipped.
        if (error.isEmpty()) {
            QVERIFY2(result.config, qPrintable(result.error));
            return;
        }
        QVERIFY(!result.config);
        QVERIFY2(result.error.contains(error), qPrintable(result.error));
    }

    // The request wireguard-go receives: hex keys, and the peer list replaced as a whole.
    void buildsTheUapiSetRequest()
    {
        // PersistentKeepalive stands before Endpoint here but after it in the expected request, so
        // the order comes from the builder and not from the file.
        const auto result = parseWgQuickConfig(
            withInterface(QStringLiteral("ListenPort = 51000"),
                          QStringLiteral("PublicKey = %1\nAllowedIPs = 10.0.0.0/8, ::/0\nPersistentKeepalive = "
                                         "15\nEndpoint = 192.0.2.1:51820\n")));
        QVERIFY2(result.config, qPrintable(result.error));
        const QByteArray request = UapiClient::buildSetRequest(*result.config, {QStringLiteral("192.0.2.1:51820")},
                                                               51820);
        // The comparison is byte for byte, so order counts. In this protocol public_key opens a
        // peer and the lines after it belong to that peer, hence the device settings and
        // replace_peers come first. replace_allowed_ips stands before the allowed_ip lines so that
        // it clears the old routes and not the new ones. The empty line at the end closes the
        // request.
        const QByteArray expected = "set=1\n"
                                    "private_key="
            + QByteArray::fromBase64(keyA.toLatin1()).toHex()
            + "\n"
              "listen_port=51000\n"
              "fwmark=51820\n"
              "replace_peers=true\n"
              "public_key="
            + QByteArray::fromBase64(keyB.toLatin1()).toHex()
            + "\n"
              "endpoint=192.0.2.1:51820\n"
              "persistent_keepalive_interval=15\n"
              "replace_allowed_ips=true\n"
              "allowed_ip=10.0.0.0/8\n"
              "allowed_ip=::/0\n"
              "\n";
        QCOMPARE(request, expected);
    }

    // A peer without keepalive is given one until its first handshake, so that the device
    // reaches out as it comes up; the restore request then puts the configured value back.
    void firstHandshakeKeepalive_data()
    {
        QTest::addColumn<QString>("peerLines");
        QTest::addColumn<QByteArray>("keepaliveSent");
        QTest::addColumn<QByteArray>("restored");
        // With nothing to restore the request is still complete: the set line and the closing
        // empty line, with no peer named.
        const QByteArray restoreNone = "set=1\n\n";
        // The peer is sent 1 at first and 0 afterwards, as 0 turns keepalive off. The restore
        // names only the key and the interval, so the peer's endpoint and routes stay as they are.
        QTest::newRow("none configured, with endpoint")
            << QStringLiteral("Endpoint = 192.0.2.1:51820\n") << QByteArray("1")
            << QByteArray("set=1\npublic_key=" + QByteArray::fromBase64(keyB.toLatin1()).toHex()
                          + "\npersistent_keepalive_interval=0\n\n");
        QTest::newRow("configured keepalive stays")
            << QStringLiteral("Endpoint = 192.0.2.1:51820\nPersistentKeepalive = 25\n") << QByteArray("25")
            << restoreNone;
        QTest::newRow("no endpoint: nothing to reach") << QString() << QByteArray("0") << restoreNone;
    }
    void firstHandshakeKeepalive()
    {
        QFETCH(QString, peerLines);
        QFETCH(QByteArray, keepaliveSent);
        QFETCH(QByteArray, restored);
        const auto result = parseWgQuickConfig(
            withInterface({}, QStringLiteral("PublicKey = %1\nAllowedIPs = 10.0.0.0/8\n") + peerLines));
        QVERIFY2(result.config, qPrintable(result.error));
        // The rows all pass the same endpoint list, so the 0 sent for a peer without an Endpoint
        // line has to follow from the configuration, not from this argument.
        const QByteArray request = UapiClient::buildSetRequest(*result.config, {QStringLiteral("192.0.2.1:51820")}, 0);
        // The newlines on both sides make this match a whole line; without the last one, a 1 would
        // also be found in 15.
        QVERIFY2(request.contains("\npersistent_keepalive_interval=" + keepaliveSent + "\n"), request.constData());
        QCOMPARE(UapiClient::buildKeepaliveRestoreRequest(*result.config), restored);
    }

    // The device's counters, summed over peers; the newest handshake wins.
    void readsTheDeviceFigures_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<qint64>("rx");
        QTest::addColumn<qint64>("tx");
        QTest::addColumn<qint64>("handshake");
        // The byte counters are added, 100 + 5 = 105 received and 40 + 6 = 46 sent, while the
        // handshake is the later of the two times. Lines that are not figures, such as
        // private_key, are passed over, and errno=0 reports success.
        QTest::newRow("two peers") << QByteArray("private_key=aa\nlisten_port=1\npublic_key=bb\nrx_bytes=100\n"
                                                 "tx_bytes=40\nlast_handshake_time_sec=1700000000\n"
                                                 "public_key=cc\nrx_bytes=5\ntx_bytes=6\n"
                                                 "last_handshake_time_sec=1700000100\nerrno=0\n\n")
                                   << true << qint64(105) << qint64(46) << qint64(1700000100);
        // A handshake time of 0 means there was none yet. The reply is still readable, so callers
        // have to tell this 0 from a missing result.
        QTest::newRow("no handshake yet")
            << QByteArray("public_key=bb\nrx_bytes=0\ntx_bytes=148\nlast_handshake_time_sec=0\nerrno=0\n\n") << true
            << qint64(0) << qint64(148) << qint64(0);
        // A non-zero errno gives no figures at all. The three zeros only fill the columns, as the
        // test returns before comparing them.
        QTest::newRow("an error") << QByteArray("errno=19\n\n") << false << qint64(0) << qint64(0) << qint64(0);
    }
    void readsTheDeviceFigures()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, readable);
        QFETCH(qint64, rx);
        QFETCH(qint64, tx);
        QFETCH(qint64, handshake);
        const auto figures = UapiClient::parseFigures(reply);
        QCOMPARE(figures.has_value(), readable);
        if (!figures)
            return;
        QCOMPARE(figures->rxBytes, rx);
        QCOMPARE(figures->txBytes, tx);
        QCOMPARE(figures->lastHandshakeSec, handshake);
    }

    // wireguard-go binds its control socket a moment before it listens: the file is there,
    // but the device is ready only once a connection is taken.
    void theControlSocketIsReadyWhenItListensNotWhenItsFileAppears()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("wg0.sock"));
        QVERIFY(!UapiClient::socketTakesConnections(path));  // not there yet

        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path is a small fixed array. qstrncpy cuts a path that does not fit and still ends
        // it with a zero; bind would then create a file under another name, and the exists check
        // below would fail.
        qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
        QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        QVERIFY(QFile::exists(path));
        QVERIFY(!UapiClient::socketTakesConnections(path));  // bound, not yet listening

        // Listening is enough: the system queues a connection in the backlog, so the probe
        // succeeds although this test never calls accept.
        QCOMPARE(::listen(fd, 4), 0);
        QVERIFY(UapiClient::socketTakesConnections(path));
        ::close(fd);
    }
};

// Runs the tests with a core application and no GUI, so no display is needed. The moc file is
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestWgQuickConfig)
#include "tst_wg_quick_config.moc"

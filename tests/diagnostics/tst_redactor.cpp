// What the diagnostics report takes out of a text, and what it leaves for support to read.
#include <QtTest>

#include "redactor.h"

class TestRedactor : public QObject
{
    Q_OBJECT

private slots:
    void secretsAndPersonalDataGo_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("secret");
        QTest::newRow("private key line") << "PrivateKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg="
                                          << "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=";
        QTest::newRow("malformed preshared key") << "presharedkey=not-base64-but-secret"
                                                 << "not-base64-but-secret";
        QTest::newRow("a key anywhere") << "peer 0123456789abcdefghijABCDEFGHIJ+/0123456789Q= handshake"
                                        << "0123456789abcdefghijABCDEFGHIJ+/0123456789Q=";
        QTest::newRow("password in JSON") << R"({"username":"x","password":"hunter2hunter2"})"
                                          << "hunter2hunter2";
        QTest::newRow("escaped JSON in a log line") << R"(body {\"token\":\"eyJhbGciOi.abc\"})"
                                                    << "eyJhbGciOi.abc";
        QTest::newRow("bearer") << "Authorization: Bearer abcdef123456"
                                << "abcdef123456";
        QTest::newRow("verification code") << R"({"email":"a","code":"483920"})"
                                           << "483920";
        QTest::newRow("e-mail address") << "sent to jane.doe+vpn@example.org today"
                                        << "jane.doe+vpn@example.org";
        QTest::newRow("e-mail address in a form-encoded query")
            << "request: POST https://a.example/verification/mail/sendCode?email=jane.doe%2Bvpn%40example.org"
            << "jane.doe";
        QTest::newRow("user name where it is named") << "register?username=newbie7&password=***&captcha=***"
                                                     << "newbie7";
        QTest::newRow("user name in JSON") << R"({"userInfo":{"userName":"newbie7"}})"
                                           << "newbie7";
        QTest::newRow("public IPv4") << "endpoint 203.0.113.50:51820 answered"
                                     << "203.0.113.50";
        QTest::newRow("public IPv4 ending a sentence") << "the service saw 203.0.113.50."
                                                       << "203.0.113.50";
        QTest::newRow("public IPv6") << "endpoint [2a00:1450:4001:82b::200e]:51820"
                                     << "2a00:1450:4001:82b::200e";
        QTest::newRow("home path") << "cannot read /home/jane/.config/x.conf"
                                   << "jane";
        QTest::newRow("known token") << "resumed session 9f8e7d6c5b4a"
                                     << "9f8e7d6c5b4a";
        QTest::newRow("known user name") << "signed in as mallory_k"
                                         << "mallory_k";
        QTest::newRow("known short user name") << "signed in as al."
                                               << " al.";
        QTest::newRow("known short login name") << "owner jo, mode 0600"
                                                << " jo,";
        QTest::newRow("known mailbox name in a query") << "GET https://m.example/api/v1/?login=x7&domain=d.example"
                                                       << "=x7&";
        QTest::newRow("known home folder") << "wrote /srv/users/jdoe/report.tar"
                                           << "/srv/users/jdoe";
    }
    void secretsAndPersonalDataGo()
    {
        QFETCH(QString, text);
        QFETCH(QString, secret);
        Redactor redactor;
        redactor.addKnown(QStringLiteral("9f8e7d6c5b4a"), QStringLiteral("token"));
        redactor.addName(QStringLiteral("mallory_k"), QStringLiteral("user name"));
        redactor.addName(QStringLiteral("al"), QStringLiteral("user name"));
        redactor.addName(QStringLiteral("x7"), QStringLiteral("mailbox"));
        redactor.addUser(QStringLiteral("/srv/users/jdoe"), QStringLiteral("jo"));
        const QString redacted = redactor.redact(text);
        QVERIFY2(!redacted.contains(secret), qPrintable(redacted));
        QVERIFY2(redacted.contains(u'[') || redacted.contains(u'~'), qPrintable(redacted));  // it says what was there
    }

    // Support still reads the stage, local addresses, counters and times.
    void whatSupportNeedsStays_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("stage event") << R"({"event":"stage","code":"connected"})";
        QTest::newRow("counter") << "counter packets 12 bytes 3456 reject";
        QTest::newRow("private addresses") << "10.64.0.2/32 dev vm1n1 192.168.1.20 fd00::2 ::1 127.0.0.1";
        QTest::newRow("time and version") << "10:20:31 velmora-vpn 1.0.0 Qt 6.4.2";
        QTest::newRow("a short secret is no secret") << "on";
        QTest::newRow("a short name inside other words") << "final total: 12 values, jog on";
        QTest::newRow("encoded spaces and line breaks") << "q=two%20words%0Aforged line";
    }
    void whatSupportNeedsStays()
    {
        QFETCH(QString, text);
        Redactor redactor;
        redactor.addKnown(QStringLiteral("on"), QStringLiteral("chat key"));
        redactor.addName(QStringLiteral("al"), QStringLiteral("user name"));
        redactor.addUser(QString(), QStringLiteral("jo"));
        QCOMPARE(redactor.redact(text), text);
    }

    // The same public address is the same placeholder throughout one report.
    void addressesKeepTheirIdentity()
    {
        Redactor redactor;
        const QString redacted = redactor.redact(
            QStringLiteral("to 198.51.100.7, then 203.0.113.9, back to 198.51.100.7"));
        QCOMPARE(redacted, QStringLiteral("to [address 1], then [address 2], back to [address 1]"));
        // A second call still answers 2, where a new Redactor would start again at 1. Texts of one
        // report must therefore share one object.
        QCOMPARE(redactor.redact(QStringLiteral("203.0.113.9")), QStringLiteral("[address 2]"));
    }
};

QTEST_GUILESS_MAIN(TestRedactor)
#include "tst_redactor.moc"

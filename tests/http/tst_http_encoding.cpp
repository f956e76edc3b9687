// The pure parts of the pipeline: form encoding, URL forming, body decoding, the
// traffic log's masking and wrapping.
#include "http/body_decoding.h"
#include "http/credential_masking.h"
#include "http/form_encoding.h"
#include "http/traffic_logger.h"
#include "http/url_forming.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

class TestHttpEncoding : public QObject
{
    Q_OBJECT

private slots:
    void formEncoding_data()
    {
        // The column names and types must match the QFETCH calls in formEncoding() exactly, as a
        // mismatch stops the test at run time, not at compile time.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("unreserved kept") << QStringLiteral("AZaz09-._~") << QByteArray("AZaz09-._~");
        // A space becomes a plus sign, while & (0x26) must become %26 or it would end the value
        // early and start a new parameter.
        QTest::newRow("space and ampersand") << QStringLiteral("a b&c") << QByteArray("a+b%26c");
        // A literal plus has to be escaped as %2B, because a bare one reads back as a space.
        QTest::newRow("plus, equals, slash") << QStringLiteral("+=/") << QByteArray("%2B%3D%2F");
        QTest::newRow("at and percent") << QStringLiteral("a@b%") << QByteArray("a%40b%25");
        // Escapes are made per UTF-8 byte, not per character: 张 gives the three bytes E5 BC A0 and
        // ü the two bytes C3 BC.
        QTest::newRow("UTF-8 upper-case hex") << QStringLiteral("张ü") << QByteArray("%E5%BC%A0%C3%BC");
        // Only letters, digits and - . _ ~ pass unescaped, so these three marks are expected as
        // their hex codes 2A, 27 and 21.
        QTest::newRow("asterisk and quote") << QStringLiteral("*'!") << QByteArray("%2A%27%21");
        QTest::newRow("empty") << QString() << QByteArray();
    }

    void formEncoding()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        QCOMPARE(FormEncoding::encode(text), encoded);
        // The round trip runs on the same rows, so a change to the encoder must be matched in the
        // decoder. The empty row also shows that a key with an empty value survives; Qt treats a
        // null and an empty QString as equal here.
        const HttpParams params{{QStringLiteral("k"), text}};
        QCOMPARE(FormEncoding::decodeParams(FormEncoding::encodeParams(params)), params);
    }

    void paramsKeepOrder()
    {
        // The keys are deliberately not in alphabetical order, so a sorted container behind
        // HttpParams would fail this. The last pair shows that an empty value still writes its
        // equals sign.
        const HttpParams params{{"username", "alice"}, {"password", "a b&c"}, {"a", ""}};
        QCOMPARE(FormEncoding::encodeParams(params), QByteArray("username=alice&password=a+b%26c&a="));
    }

    void urlForming_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<HttpParams>("query");
        QTest::addColumn<QString>("url");
        const QString base = QStringLiteral("https://api.example.com/");
        QTest::newRow("leading slash") << "/sys/device/logout" << HttpParams{}
                                       << "https://api.example.com/sys/device/logout";
        QTest::newRow("no leading slash")
            << "sys/device/logout" << HttpParams{} << "https://api.example.com/sys/device/logout";
        // Runs of slashes in the path shrink to one, at the start as well as in the middle.
        QTest::newRow("runs of slashes") << "///sys//device///logout" << HttpParams{}
                                         << "https://api.example.com/sys/device/logout";
        QTest::newRow("query appended")
            << "/sys/device/logout" << HttpParams{{"device", "Windows"}, {"application", "VelmoraVPN"}}
            << "https://api.example.com/sys/device/logout?device=Windows&application=VelmoraVPN";
        // The target already has a question mark, so the extra parameter is joined with & and the
        // value "a b" is form encoded to a+b.
        QTest::newRow("query after an existing one")
            << "/a?x=1" << HttpParams{{"y", "a b"}} << "https://api.example.com/a?x=1&y=a+b";
        // Collapsing of slashes must not reach into parameter values: //x keeps both slashes, each
        // escaped as %2F.
        QTest::newRow("slashes in a query value stay")
            << "/a" << HttpParams{{"u", "//x"}} << "https://api.example.com/a?u=%2F%2Fx";
        // A target with its own scheme is used as it stands, so the double slash in its path is
        // kept, unlike in the relative rows.
        QTest::newRow("absolute target ignores the base")
            << "https://mirror.example.org//js/index.js" << HttpParams{} << "https://mirror.example.org//js/index.js";
        QTest::newRow("absolute http target")
            << "http://other.example/p" << HttpParams{{"q", "1"}} << "http://other.example/p?q=1";
    }

    void urlForming()
    {
        QFETCH(QString, target);
        QFETCH(HttpParams, query);
        QFETCH(QString, url);
        const QUrl formed = UrlForming::form(QStringLiteral("https://api.example.com/"), target, query);
        // The encoded form is compared because QUrl's default display text may decode some escapes
        // and hide a difference.
        QCOMPARE(QString::fromLatin1(formed.toEncoded()), url);
    }

    void contentTypes_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("json");
        QTest::newRow("application/json") << QByteArray("application/json") << true;
        // The comparison ignores case and whatever follows the semicolon.
        QTest::newRow("with charset, upper case") << QByteArray("Application/JSON; charset=utf-8") << true;
        QTest::newRow("text/json") << QByteArray("text/json") << true;
        QTest::newRow("+json") << QByteArray("application/problem+json") << true;
        QTest::newRow("text/plain") << QByteArray("text/plain") << false;
        QTest::newRow("javascript") << QByteArray("application/javascript") << false;
        // This type begins with application/json, so a plain prefix or substring match would
        // wrongly accept it.
        QTest::newRow("jsonp lookalike") << QByteArray("application/jsonp") << false;
        QTest::newRow("none") << QByteArray() << false;
    }

    void contentTypes()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(bool, json);
        QCOMPARE(BodyDecoding::isJsonContentType(contentType), json);
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        // The kind travels as an int, a type Qt Test can already store and print, and is cast back
        // at the comparison.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("fails");
        const auto nothing = int(HttpValue::Kind::Nothing);
        const auto json = int(HttpValue::Kind::Json);
        const auto text = int(HttpValue::Kind::Text);
        QTest::newRow("object") << QByteArray("{\"code\":0}") << QByteArray("application/json") << json
                                << QVariant(QVariantMap{{"code", 0}}) << false;
        QTest::newRow("array") << QByteArray("[1,2]") << QByteArray("text/json") << json << QVariant(QVariantList{1, 2})
                               << false;
        QTest::newRow("bare string") << QByteArray("\"ok\"") << QByteArray("application/json") << json
                                     << QVariant(QStringLiteral("ok")) << false;
        // QVariant compares numbers by value across numeric types, so 42 matches whether the
        // decoder yields an integer or a double.
        QTest::newRow("bare number") << QByteArray("42") << QByteArray("application/json") << json << QVariant(42)
                                     << false;
        QTest::newRow("empty JSON body") << QByteArray() << QByteArray("application/json") << nothing << QVariant()
                                         << false;
        // A lone 7 would be valid JSON, yet a one-byte body is expected to count as no value and
        // no error. The two-byte 42 above is parsed.
        QTest::newRow("one-byte JSON body")
            << QByteArray("7") << QByteArray("application/json") << nothing << QVariant() << false;
        QTest::newRow("JSON as text/plain") << QByteArray("{\"code\":0}") << QByteArray("text/plain") << text
                                            << QVariant(QStringLiteral("{\"code\":0}")) << false;
        // The literal is split because a hex escape takes in every hex digit that follows, and b
        // is one. The stray byte FF becomes the replacement character U+FFFD, without an error.
        QTest::newRow("malformed UTF-8 text")
            << QByteArray("a\xff"
                          "b")
            << QByteArray("text/plain") << text << QVariant(QStringLiteral("a\uFFFDb")) << false;
        QTest::newRow("invalid JSON") << QByteArray("{\"code\":") << QByteArray("application/json") << nothing
                                      << QVariant() << true;
        // Put inside brackets, this text would be the valid array [1,2], so a decoder that accepts
        // bare values that way must still reject more than one.
        QTest::newRow("two bare values") << QByteArray("1,2") << QByteArray("application/json") << nothing << QVariant()
                                         << true;
        QTest::newRow("HTML under JSON") << QByteArray("<html></html>") << QByteArray("application/json") << nothing
                                         << QVariant() << true;
    }

    void decoding()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(int, kind);
        QFETCH(QVariant, value);
        QFETCH(bool, fails);
        const auto decoded = BodyDecoding::decode(body, contentType);
        // The kind is checked on failures too, where it must be Nothing; only the value comparison
        // is skipped.
        QCOMPARE(!decoded.error.isEmpty(), fails);
        QCOMPARE(int(decoded.value.kind()), kind);
        if (!fails)
            QCOMPARE(decoded.value.toVariant(), value);
    }

    void largeJsonCountsCharacters()
    {
        const QByteArray ascii(BodyDecoding::backgroundJsonChars, 'a');
        // The threshold is inclusive: exactly backgroundJsonChars characters count as large, and
        // one fewer does not.
        QVERIFY(BodyDecoding::isLargeJson(ascii));
        QVERIFY(!BodyDecoding::isLargeJson(ascii.chopped(1)));
        // 3 bytes but one character each: enough bytes, too few characters.
        const QByteArray chinese = QStringLiteral("张").repeated(BodyDecoding::backgroundJsonChars - 1).toUtf8();
        QVERIFY(!BodyDecoding::isLargeJson(chinese));
    }

    void maskingOfUrlsAndJson()
    {
        const QUrl url(QStringLiteral(
            "https://u:pw@h.example/r?username=bob&password=p%26w&newPassword=n&Captcha=1234&email=a%40b"));
        // The user name and password before the host are dropped altogether, while secret
        // parameters keep their name and show ***. Names match in any case, as Captcha shows, and
        // other values keep their escapes, such as %40.
        const QString masked = CredentialMasking::maskUrl(url);
        QCOMPARE(
            masked,
            QStringLiteral("https://h.example/r?username=bob&password=***&newPassword=***&Captcha=***&email=a%40b"));
        // Secrets sit at the top level, in a nested object and in an object within an array, so
        // masking has to descend through both containers.
        const QJsonObject body{{"code", 0},
                               {"token", "t0k"},
                               {"data", QJsonObject{{"Token", "x"}, {"name", "n"}}},
                               {"list", QJsonArray{QJsonObject{{"password", "p"}}}}};
        const QJsonObject shown = CredentialMasking::maskJson(body).toObject();
        QCOMPARE(shown["token"].toString(), QStringLiteral("***"));
        QCOMPARE(shown["data"].toObject()["Token"].toString(), QStringLiteral("***"));
        QCOMPARE(shown["data"].toObject()["name"].toString(), QStringLiteral("n"));
        QCOMPARE(shown["list"].toArray()[0].toObject()["password"].toString(), QStringLiteral("***"));
        // The message holds the full URL, login part included, and must come out with that URL
        // replaced by what maskUrl returns and the surrounding words untouched.
        QCOMPARE(CredentialMasking::maskUrlIn(QStringLiteral("Error transferring %1 - x").arg(url.toString()), url),
                 QStringLiteral("Error transferring %1 - x").arg(masked));
    }

    void loggerWrapsAndMasks()
    {
        QStringList lines;
        TrafficLogger logger([&](const QString &line) { lines << line; });
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(QStringLiteral("https://h.example/token/login?captcha=9911"));
        request.headers = HttpHeaders{{"Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"},
                                      {"Token", "tok-77"},
                                      {"vcode", "5566"},
                                      {"device", "Windows"}};
        request.bodyFields = {{"username", "alice"}, {"password", "pa ss&1"}, {"note", QString(200, u'n')}};
        request.body = FormEncoding::encodeParams(request.bodyFields);
        logger.onRequest(request);
        HttpResponse response{request, 200, "application/json", "{\"code\":0,\"token\":\"tok-88\"}", {}};
        response.value = BodyDecoding::decode(response.body, response.contentType).value;
        logger.onResponse(response);

        const QString log = lines.join(u'\n');
        for (const char *secret : {"tok-77", "5566", "9911", "pa+ss", "pa ss", "tok-88"})
            QVERIFY2(!log.contains(secret), qPrintable(secret));
        QVERIFY(log.contains(QStringLiteral("request: POST https://h.example/token/login?captcha=***")));
        QVERIFY(log.contains(QStringLiteral("header: device: Windows")));
        QVERIFY(log.contains(QStringLiteral("username=alice&password=***")));
        QVERIFY(log.contains(QStringLiteral("{\"code\":0,\"token\":\"***\"}")));
        for (const QString &line : lines)
            QVERIFY(line.size() <= TrafficLogger::lineWidth);
        QVERIFY(std::any_of(lines.cbegin(), lines.cend(),
                            [](const QString &l) { return l.size() == TrafficLogger::lineWidth; }));
    }

    void loggerLeavesOutBodiesWhenAsked()
    {
        QStringList lines;
        TrafficLogger logger([&](const QString &line) { lines << line; });
        HttpRequest request;
        request.method = "GET";
        request.url = QUrl(QStringLiteral("https://mirror.example/js/index.js"));
        request.options.logBodies = false;
        logger.onResponse({request, 200, "text/plain", "U2FsdGVkX1+secretcipher", {}});
        QVERIFY(!lines.join(u'\n').contains(QStringLiteral("secretcipher")));
        // The byte count stands in for the body: 11 characters up to the plus sign and 12 after it
        // make 23, so changing the sample body means changing this number.
        QVERIFY(lines.join(u'\n').contains(QStringLiteral("not logged, 23 bytes")));
    }
};

// The guiless main creates a QCoreApplication, so the test needs no display. The moc include after
// it is required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHttpEncoding)
#include "tst_http_encoding.moc"

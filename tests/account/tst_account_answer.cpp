/*
 * Runs JSON bodies through BodyDecoding::decode() and then AccountAnswer::from(), the two steps
 * from raw bytes to a verdict, and compares the code that comes out. Each data row is one body
 * with its expected code, where -1 stands for an unreadable answer.
 */
#include "account_answer.h"
#include "http/body_decoding.h"
#include "messages.h"

#include <QtTest>

// How an account service body reads: only an object with a whole-number "code" is the
// service's verdict; anything else is a refusal with our own text, never success.
class TstAccountAnswer : public QObject
{
    Q_OBJECT

private slots:
    void codeReadsOnlyAsAWholeNumber_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");

        QTest::newRow("success") << QByteArray(R"({"code":0,"msg":"ok"})") << 0;
        QTest::newRow("session expired") << QByteArray(R"({"code":401,"msg":"x"})") << 401;
        QTest::newRow("refusal") << QByteArray(R"({"code":1,"msg":"x"})") << 1;
        QTest::newRow("whole number written with a fraction") << QByteArray(R"({"code":401.0})") << 401;
        // Cutting off the fraction would give 0, the success code.
        QTest::newRow("fraction below one") << QByteArray(R"({"code":0.4,"msg":"x"})") << -1;
        QTest::newRow("fraction above zero") << QByteArray(R"({"code":1.5})") << -1;
        QTest::newRow("beyond any int") << QByteArray(R"({"code":1e30})") << -1;
        QTest::newRow("code as text") << QByteArray(R"({"code":"0"})") << -1;
        QTest::newRow("no code") << QByteArray(R"({"msg":"ok"})") << -1;
        // The object inside holds code 0, but the top level is an array.
        QTest::newRow("array") << QByteArray(R"([{"code":0}])") << -1;
    }

    void codeReadsOnlyAsAWholeNumber()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        const BodyDecoding::Decoded decoded = BodyDecoding::decode(body, "application/json");
        // The rows are all valid JSON, so a -1 comes from reading the code, not from a failed
        // decode.
        QVERIFY(decoded.error.isEmpty());
        const AccountAnswer answer = AccountAnswer::from(decoded.value);
        QCOMPARE(answer.code, code);
        // Our own text replaces the body's "msg", even where the row has one.
        if (code == -1)
            QCOMPARE(answer.msg, translated(QStringLiteral("account_unreadable_answer")));
    }
};

QTEST_GUILESS_MAIN(TstAccountAnswer)
#include "tst_account_answer.moc"

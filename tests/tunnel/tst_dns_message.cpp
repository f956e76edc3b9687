// The service's own DNS questions for a server's host name, and how it reads the answers:
// those come from the network, so a reply for another question, a forged name, a pointer
// loop or a length past the end gives nothing.
#include "dns_message.h"

#include <QTest>
#include <QtEndian>

using DnsMessage::RecordType;

namespace {
constexpr quint16 id = 0x4b1d;
constexpr quint16 answerFlags = 0x8180;  // a response, recursion desired and available, no error

// DNS sends its numbers with the high byte first, so 0x0100 becomes the bytes 01 00 whatever the
// machine's own order.
QByteArray number16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// Each label is preceded by its length and a zero byte ends the name: "wg.example.org" becomes 2
// wg 7 example 3 org 0, 16 bytes in all. Nothing is validated or lowercased, so tests can write
// names as they like.
QByteArray wireName(const QByteArray &dotted)
{
    QByteArray name;
    for (const QByteArray &label : dotted.split('.'))
        name += char(label.size()) + label;
    return name + '\0';
}

// A pointer to the question's name, which always starts right after the header.
const QByteArray toQuestion("\xc0\x0c", 2);

// The owner is passed in wire form, so it can be a written-out name or a compression pointer.
// After it come the type, class 1 (internet), a lifetime of 3600 seconds, and the length of the
// data. The lifetime needs its explicit size of 4 because the literal begins with zero bytes.
QByteArray record(const QByteArray &owner, quint16 type, const QByteArray &data)
{
    return owner + number16(type) + number16(1) + QByteArray("\0\0\x0e\x10", 4) + number16(quint16(data.size())) + data;
}

// Builds the 12-byte header, one question and then the answers. The answer count follows the list,
// so a row that wants a wrong count has to patch the finished bytes. The defaults make a good
// reply to the question the tests ask, and each bad row changes one thing.
QByteArray reply(const QList<QByteArray> &answers, const QByteArray &asked = "wg.example.org",
                 quint16 flags = answerFlags, quint16 replyId = id, quint16 type = 1)
{
    QByteArray message = number16(replyId) + number16(flags) + number16(1) + number16(quint16(answers.size()))
        + number16(0) + number16(0) + wireName(asked) + number16(type) + number16(1);
    for (const QByteArray &answer : answers)
        message += answer;
    return message;
}

// The explicit sizes matter: the second address contains a zero byte, at which a plain literal
// would be cut short.
const QByteArray addressA("\xc6\x33\x64\x07", 4);  // 198.51.100.7
const QByteArray addressB("\xcb\x00\x71\x02", 4);  // 203.0.113.2
}  // namespace

// The messages are put together byte by byte by the helpers above, not by DnsMessage, so its
// reading and writing are checked against the wire format and not against each other.
class TestDnsMessage : public QObject
{
    Q_OBJECT
private slots:
    void aQuestionIsAStandardRecursiveQuery()
    {
        // The host goes in with capitals and a final dot, and must come out in lower case without
        // an extra empty label. The whole message is compared, so anything added after the
        // question would fail too.
        const QByteArray query = DnsMessage::query(id, QStringLiteral("WG.Example.org."), RecordType::aaaa);
        const QByteArray expected = number16(id) + number16(0x0100) + number16(1) + number16(0) + number16(0)
            + number16(0) + wireName("wg.example.org") + number16(28) + number16(1);
        QCOMPARE(query, expected);
        // International names are asked for in their ASCII form.
        QVERIFY(DnsMessage::query(id, QStringLiteral("bücher.example"), RecordType::a)
                    .contains(wireName("xn--bcher-kva.example")));
    }

    void whatIsNoHostNameIsNeverAsked_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("empty") << QString();
        QTest::newRow("an empty label") << QStringLiteral("wg..example.org");
        QTest::newRow("a space") << QStringLiteral("wg example.org");
        QTest::newRow("a slash") << QStringLiteral("wg/../example.org");
        // A label may have at most 63 characters, so this is one too many.
        QTest::newRow("a label of 64") << QString(64, u'a') + QStringLiteral(".org");
        // Four times 62 letters and a dot is 252, and "ab" makes 254, one over the 253 a name may
        // have. Every label is within its own limit, so only the total is wrong.
        QTest::newRow("254 in all") << (QString(62, u'a') + u'.').repeated(4) + QStringLiteral("ab");
    }
    void whatIsNoHostNameIsNeverAsked()
    {
        QFETCH(QString, host);
        // An empty message is how query() refuses a host; readReply() must refuse the same hosts.
        QCOMPARE(DnsMessage::query(id, host, RecordType::a), QByteArray());
        QVERIFY(!DnsMessage::readReply(reply({}), id, host, RecordType::a).valid);
    }

    void answersAreReadForTheAskedNameOnly_data()
    {
        // "valid" says whether the message is accepted as a reply to the question at all. It can
        // be true with no addresses, when the records are well formed but of no use.
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("addresses");
        const QStringList a{QStringLiteral("198.51.100.7")};
        QTest::newRow("an address, the name compressed") << reply({record(toQuestion, 1, addressA)}) << true << a;
        QTest::newRow("the name in capitals, written out")
            << reply({record(wireName("WG.EXAMPLE.ORG"), 1, addressA)}) << true << a;
        QTest::newRow("two addresses") << reply({record(toQuestion, 1, addressA), record(toQuestion, 1, addressB)})
                                       << true
                                       << QStringList{QStringLiteral("198.51.100.7"), QStringLiteral("203.0.113.2")};
        // Type 5 is an alias (CNAME): wg.example.org leads to edge.example.net, whose address is
        // taken, while the record of other.example is on no path from the asked name.
        QTest::newRow("through an alias: only the alias's address counts") << reply(
            {record(toQuestion, 5, wireName("edge.example.net")), record(wireName("edge.example.net"), 1, addressB),
             record(wireName("other.example"), 1, addressA)}) << true << QStringList{QStringLiteral("203.0.113.2")};
        QTest::newRow("an address for another name")
            << reply({record(wireName("evil.example"), 1, addressA)}) << true << QStringList{};
        // An IPv4 address has 4 bytes. The record's length honestly says 5, so the rest of the
        // message can still be read and only this record is passed over.
        QTest::newRow("a record of the wrong size")
            << reply({record(toQuestion, 1, QByteArray(5, '\1'))}) << true << QStringList{};
        // The low four bits of the flags are the response code, here 3.
        QTest::newRow("no such name (NXDOMAIN)") << reply({}, "wg.example.org", 0x8183) << false << QStringList{};
        // 0x8380 is the usual flags with the truncation bit 0x0200 added. The address inside is
        // intact, but the reply is refused as a whole.
        QTest::newRow("truncated") << reply({record(toQuestion, 1, addressA)}, "wg.example.org", 0x8380) << false
                                   << QStringList{};
        QTest::newRow("a question, not an answer")
            << reply({record(toQuestion, 1, addressA)}, "wg.example.org", 0x0100) << false << QStringList{};
        QTest::newRow("another id") << reply({record(toQuestion, 1, addressA)}, "wg.example.org", answerFlags, id + 1)
                                    << false << QStringList{};
        QTest::newRow("another question")
            << reply({record(toQuestion, 1, addressA)}, "evil.example") << false << QStringList{};
        QTest::newRow("another type asked")
            << reply({record(toQuestion, 1, addressA)}, "wg.example.org", answerFlags, id, 28) << false
            << QStringList{};
        // The header takes 12 bytes, the name 16, and type and class 4, so the first answer starts
        // at offset 32, which is 0x20: the pointer points at itself. Asking for a name of another
        // length would move that offset.
        QTest::newRow("a pointer to itself")
            << reply({record(QByteArray("\xc0\x20", 2), 1, addressA)}) << false << QStringList{};
        // The record still announces 4 bytes of data, but only 2 are left.
        QByteArray pastTheEnd = reply({record(toQuestion, 1, addressA)});
        pastTheEnd.chop(2);
        QTest::newRow("a length past the end") << pastTheEnd << false << QStringList{};
        // Bytes 6 and 7 of the header hold the answer count, which now says 2 with one record
        // present.
        QTest::newRow("more answers counted than there are")
            << reply({record(toQuestion, 1, addressA)}).replace(6, 2, number16(2)) << false << QStringList{};
        // The header still counts one question, but the message ends before it.
        QTest::newRow("a header only") << reply({}).left(12) << false << QStringList{};
    }
    void answersAreReadForTheAskedNameOnly()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, valid);
        QFETCH(QStringList, addresses);
        // Every row is read with the same id, name and type, so the message alone decides the
        // result.
        const DnsMessage::Reply read = DnsMessage::readReply(message, id, QStringLiteral("wg.example.org"),
                                                             RecordType::a);
        QCOMPARE(read.valid, valid);
        QStringList found;
        for (const QHostAddress &address : read.addresses)
            found << address.toString();
        // The order counts as well: addresses must come out as they stood in the message.
        QCOMPARE(found, addresses);
    }

    void anIpv6AnswerGivesIpv6Addresses()
    {
        const QByteArray address = QByteArray::fromHex("20010db8000000000000000000000007");
        // Type 28 has to be given twice, for the record and for the question, since a reply whose
        // question is of another type is refused.
        const DnsMessage::Reply read = DnsMessage::readReply(
            reply({record(toQuestion, 28, address)}, "wg.example.org", answerFlags, id, 28), id,
            QStringLiteral("wg.example.org"), RecordType::aaaa);
        QVERIFY(read.valid);
        QCOMPARE(read.addresses, QList<QHostAddress>{QHostAddress(QStringLiteral("2001:db8::7"))});
    }
};

QTEST_GUILESS_MAIN(TestDnsMessage)
#include "tst_dns_message.moc"

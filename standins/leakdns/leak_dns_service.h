#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <optional>

class QUdpSocket;

// The stand-in of an operator's leak-check zone: a DNS server over UDP that answers a
// question for any name under its zone with the address of the resolver that asked (A for
// an IPv4 asker, AAAA for an IPv6 one), so a client that resolves a fresh random name
// learns which resolver carried its question: the tunnel's, or one outside it. Names
// outside the zone are refused; anything that is not one plain question gets no answer.
//     LeakDnsService dns({.address = QHostAddress("127.77.0.53"), .zone = "leak.test"});
class LeakDnsService : public QObject
{
    Q_OBJECT

public:
    struct Options {
        QHostAddress address = QHostAddress(QHostAddress::LocalHost);
        quint16 port = 53;
        QString zone = QStringLiteral("leak.velmora.test");
    };

    explicit LeakDnsService(Options options, QObject *parent = nullptr);
    bool isListening() const;
    QString errorString() const { return m_error; }
    int answered() const { return m_answered; }

    // The reply to one datagram from `asker`; nothing when it deserves none. Apart from the
    // socket, so a test can feed it anything.
    static std::optional<QByteArray> reply(const QByteArray &query, const QHostAddress &asker, const QString &zone);

private:
    void onReadyRead();

    Options m_options;
    QUdpSocket *m_socket;
    QString m_error;
    int m_answered = 0;
};

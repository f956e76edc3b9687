/*
 * Gives the QML engine a network manager whose requests all end in a reply that has already
 * failed. createRequest() counts the request and builds the reply, which reports its error from
 * the event loop.
 */
#include "offline_network_factory.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

std::atomic<int> OfflineNetworkFactory::s_refused{0};

namespace {

// A reply that fails without ever touching the network.
class RefusedReply : public QNetworkReply
{
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setError(QNetworkReply::ContentAccessDenied, QStringLiteral("network access is refused for page content"));
        setFinished(true);
        // The caller can connect to the reply only once it has been returned, so the signals wait
        // for the next turn of the event loop. With the reply as context, deleting it first
        // cancels them.
        QTimer::singleShot(0, this, [this] {
            emit errorOccurred(QNetworkReply::ContentAccessDenied);
            emit finished();
        });
    }

    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

}  // namespace

// Stays outside the unnamed namespace because the factory's friend declaration names a class of
// the global one.
class OfflineNetworkAccessManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *) override
    {
        ++OfflineNetworkFactory::s_refused;
        return new RefusedReply(operation, request, this);
    }
};

QNetworkAccessManager *OfflineNetworkFactory::create(QObject *parent)
{
    return new OfflineNetworkAccessManager(parent);
}

int OfflineNetworkFactory::refusedCount()
{
    return s_refused.load();
}

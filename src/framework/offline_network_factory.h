#pragma once
#include <QQmlNetworkAccessManagerFactory>
#include <atomic>

// The QML engine's network access, refused: pages draw only what the program gives them,
// so nothing a page shows (an image in a mail body, a style sheet, a remote QML file) can
// make the engine send a request. Every request the engine would send fails at once with
// "access denied" and is counted; the program's own requests go through HttpClient, which
// this does not touch. Installed by prepareEngine() before the engine makes its manager.
class OfflineNetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override;

    // How many requests the engine was refused in this process.
    static int refusedCount();

private:
    static std::atomic<int> s_refused;
    friend class OfflineNetworkAccessManager;
};

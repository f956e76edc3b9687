// bench-ui-stall [--runs N] [--megabytes M]
//
// The longest time the UI thread's event loop is kept from running while a large JSON
// answer (default 5 MB) is fetched over HTTPS from the stand-in on loopback and decoded:
//   ours       the program's HttpClient, set up as main sets it up (interceptors, logger)
//   reference  a bare QNetworkAccessManager whose body is parsed on a QtConcurrent worker,
//              the least a Qt program must do on its UI thread for the same answer
//   idle       the same meter with nothing to do: the noise of this machine
// Each window lasts from the request until 200 ms after the result has been dropped, so
// work left for later is counted where it belongs. Prints one line per run; the first run
// of each is a warm-up and is not printed.
#include "answer_server.h"
#include "base/app_settings.h"
#include "http/http_client.h"
#include "http_client_setup.h"
#include "large_answer.h"
#include "stall_meter.h"
#include "test_certificates.h"

#include <QCommandLineParser>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtConcurrent>
#include <cstdio>
#include <memory>

namespace {

const QString largeAnswerPath = QStringLiteral("/bench/large");
// Work a request leaves for later (deferred deletes, releases queued to the event loop) is
// still its own: each window stays open this long after the result has been dropped.
constexpr std::chrono::milliseconds drainTime(200);

QCoro::Task<double> measureOurs(StallMeter &meter)
{
    meter.start();
    {
        const HttpResult result = co_await HttpClient::instance()->get(largeAnswerPath);
        if (!result.isSuccess())
            qFatal("the pipeline failed: %s", qPrintable(result.message()));
    }  // the decoded value is released inside the measured time, as a page would release it
    auto draining = QCoro::sleepFor(drainTime);
    co_await std::move(draining);
    meter.stop();
    co_return meter.longestGapMs();
}

QJsonDocument parseJson(const QByteArray &body)
{
    return QJsonDocument::fromJson(body);
}

QCoro::Task<double> measureReference(StallMeter &meter, QNetworkAccessManager &manager, const QUrl &url,
                                     const QSslConfiguration &ssl)
{
    meter.start();
    {
        QNetworkRequest request(url);
        request.setSslConfiguration(ssl);
        // Deleted later: the coroutine resumes inside the reply's own finished signal.
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(manager.get(request),
                                                                        [](QNetworkReply *r) { r->deleteLater(); });
        co_await qCoro(reply.get()).waitForFinished();
        const QByteArray body = reply->readAll();
        // A named future and no capturing lambda: g++ 12 destroys a lambda temporary inside
        // a co_await expression twice.
        QFuture<QJsonDocument> parsing = QtConcurrent::run(&parseJson, body);
        const QJsonDocument document = co_await parsing;
        if (document.isNull())
            qFatal("the reference could not parse the answer");
    }
    auto draining = QCoro::sleepFor(drainTime);
    co_await std::move(draining);
    meter.stop();
    co_return meter.longestGapMs();
}

QCoro::Task<double> measureIdle(StallMeter &meter)
{
    meter.start();
    co_await QCoro::sleepFor(std::chrono::milliseconds(300));
    meter.stop();
    co_return meter.longestGapMs();
}

QCoro::Task<int> run(int runs, const QString &authority)
{
    QNetworkAccessManager manager;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(TestCertificates::shared().caFile());
    const QUrl url(QStringLiteral("https://") + authority + largeAnswerPath);
    StallMeter meter;
    for (int i = 0; i <= runs; ++i) {
        // Interleaved, so that both see the same moments of a busy machine.
        const double ours = co_await measureOurs(meter);
        const double reference = co_await measureReference(meter, manager, url, ssl);
        const double idle = co_await measureIdle(meter);
        if (i > 0)
            std::printf("ours_ms=%.1f reference_ms=%.1f idle_ms=%.1f\n", ours, reference, idle);
        std::fflush(stdout);
    }
    co_return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("runs"), QStringLiteral("Measured runs."), QStringLiteral("n"), QStringLiteral("7")});
    parser.addOption(
        {QStringLiteral("megabytes"), QStringLiteral("Answer size."), QStringLiteral("m"), QStringLiteral("5")});
    parser.process(app);

    const QByteArray answer = largeJsonAnswer(parser.value(QStringLiteral("megabytes")).toLongLong() * 1000 * 1000);
    AnswerServer server(largeAnswerPath, answer);
    AppSettings::instance().set(AppSettings::Key::AccountHost, server.authority());
    AppSettings::instance().set(AppSettings::Key::CaFile, TestCertificates::shared().caFile());
    configureHttpClient(&app);

    int exitCode = 1;
    QCoro::connect(run(parser.value(QStringLiteral("runs")).toInt(), server.authority()), &app, [&](int code) {
        exitCode = code;
        QCoreApplication::quit();
    });
    app.exec();
    return exitCode;
}

// bench-ui-stall-phases [--megabytes M]
//
// Where the UI thread's time goes when the pipeline takes a large JSON answer: each step
// that HttpClient::accept runs on the calling thread, timed alone on the same answer
// (the median of five). Explains the figure of bench-ui-stall; it is no figure itself.
#include "custom_interceptor.h"
#include "http/body_decoding.h"
#include "http/http_types.h"
#include "http/traffic_logger.h"
#include "large_answer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double medianMs(const std::function<void()> &step)
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        step();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qsizetype megabytes = argc > 2 && QByteArray(argv[1]) == "--megabytes" ? QByteArray(argv[2]).toLongLong() : 5;
    const QByteArray body = largeJsonAnswer(megabytes * 1000 * 1000);
    const QByteArray type = "application/json";

    const BodyDecoding::Decoded decoded = BodyDecoding::decode(body, type);
    HttpResponse response;
    response.request.method = "GET";
    response.request.url = QUrl(QStringLiteral("https://127.0.0.1:1/bench/large"));
    response.status = 200;
    response.contentType = type;
    response.body = body;
    response.value = decoded.value;

    TrafficLogger logger([](const QString &) {});  // the lines are made, not written
    CustomInterceptor interceptor(QStringLiteral("127.0.0.1:1"),
                                  CustomInterceptor::Hooks{[] { return QString(); }, [] {}, [] {}});

    std::printf("answer: %lld bytes\n", static_cast<long long>(body.size()));
    std::printf("isLargeJson (UI thread): %.1f ms\n", medianMs([&] { BodyDecoding::isLargeJson(body); }));
    std::printf("decode (runs on a worker): %.1f ms\n", medianMs([&] { BodyDecoding::decode(body, type); }));
    std::printf("TrafficLogger::onResponse (UI thread): %.1f ms\n", medianMs([&] { logger.onResponse(response); }));
    std::printf("CustomInterceptor::onResponse (UI thread): %.1f ms\n",
                medianMs([&] { interceptor.onResponse(response); }));
    std::vector<double> release;
    for (int i = 0; i < 5; ++i) {
        BodyDecoding::Decoded copy = BodyDecoding::decode(body, type);
        QElapsedTimer clock;
        clock.start();
        copy = {};
        release.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(release.begin(), release.end());
    std::printf("releasing the decoded value on the calling thread (the pipeline leaves this to a worker): %.1f ms\n",
                release[2]);
    // The same for a bare QJsonDocument, as the reference of bench-ui-stall holds it.
    std::vector<double> releaseDocument;
    for (int i = 0; i < 5; ++i) {
        QJsonDocument document = QJsonDocument::fromJson(body);
        QElapsedTimer clock;
        clock.start();
        document = {};
        releaseDocument.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(releaseDocument.begin(), releaseDocument.end());
    std::printf("releasing a bare QJsonDocument of it: %.1f ms\n", releaseDocument[2]);
    return 0;
}

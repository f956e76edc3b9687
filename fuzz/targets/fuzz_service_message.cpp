// The program reads the tunnel service's socket line by line; anything listening on that
// path may write to it. A reply reads as success only when the line says "ok": true for a
// whole-number id; a refusal always has a reason; the figures of a status reply are known
// only as whole non-negative counts of a connected tunnel; and what the service writes
// (replies, events) reads back as it was meant.
#include "fuzz_support.h"
#include "protocol.h"
#include "tunnel/service_message.h"
#include "tunnel/tunnel_figures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstring>

namespace {

void checkFigures(const QJsonObject &status)
{
    const TunnelFigures figures = TunnelFigures::fromStatus(status);
    if (!figures.known) {
        FUZZ_CHECK(figures.upMs == 0 && figures.rxBytes == 0 && figures.txBytes == 0 && !figures.handshakeAgeSec);
        return;
    }
    FUZZ_CHECK(status.value(QStringLiteral("stage")) == QJsonValue(QStringLiteral("connected")));
    FUZZ_CHECK(figures.upMs >= 0 && figures.rxBytes >= 0 && figures.txBytes >= 0);
    FUZZ_CHECK(double(figures.rxBytes) == status.value(QStringLiteral("rxBytes")).toDouble());
    FUZZ_CHECK(!figures.handshakeAgeSec || *figures.handshakeAgeSec >= 0);
}

void checkArbitraryLine(const QByteArray &line)
{
    const ServiceMessage message = ServiceMessage::read(line);
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    switch (message.kind) {
    case ServiceMessage::Kind::stage:
        FUZZ_CHECK(object.value(QStringLiteral("event")) == QJsonValue(QStringLiteral("stage")));
        break;
    case ServiceMessage::Kind::error:
        FUZZ_CHECK(object.value(QStringLiteral("event")) == QJsonValue(QStringLiteral("error")));
        break;
    case ServiceMessage::Kind::firewall:
        // Taken only with both switches given as true or false.
        FUZZ_CHECK(object.value(QStringLiteral("event")) == QJsonValue(QStringLiteral("firewall")));
        FUZZ_CHECK(object.value(QStringLiteral("allowLocalNetwork")).isBool());
        FUZZ_CHECK(object.value(QStringLiteral("blockWithoutTunnel")).isBool());
        FUZZ_CHECK(message.allowLocalNetwork == object.value(QStringLiteral("allowLocalNetwork")).toBool());
        FUZZ_CHECK(message.blockWithoutTunnel == object.value(QStringLiteral("blockWithoutTunnel")).toBool());
        break;
    case ServiceMessage::Kind::reply:
        FUZZ_CHECK(message.id >= 1 && object.value(QStringLiteral("id")).toDouble() == message.id);
        FUZZ_CHECK(message.ok == (object.value(QStringLiteral("ok")) == QJsonValue(true)));
        FUZZ_CHECK(message.ok == message.text.isEmpty());
        FUZZ_CHECK(message.ok || message.status.isEmpty());
        checkFigures(message.status);
        break;
    case ServiceMessage::Kind::ignored:
        FUZZ_CHECK(message.id == 0 && !message.ok);
        break;
    }
}

// What the service writes, made from the input, reads back as it was meant.
void checkServiceLines(const uint8_t *data, size_t size)
{
    if (size < 5)
        return;
    int id = 0;
    std::memcpy(&id, data, sizeof id);
    id = (id & 0x7fffffff) | 1;  // the program's ids: whole numbers from 1
    const QString text = QString::fromUtf8(Fuzz::bytes(data + 4, size - 4));

    const ServiceMessage ok = ServiceMessage::read(okReply(id));
    FUZZ_CHECK(ok.kind == ServiceMessage::Kind::reply && ok.id == id && ok.ok && ok.text.isEmpty());
    const ServiceMessage refused = ServiceMessage::read(errorReply(id, text));
    FUZZ_CHECK(refused.kind == ServiceMessage::Kind::reply && refused.id == id && !refused.ok);
    FUZZ_CHECK(text.isEmpty() ? !refused.text.isEmpty() : refused.text == text);
    const ServiceMessage event = ServiceMessage::read(errorEvent(text));
    FUZZ_CHECK(event.kind == ServiceMessage::Kind::error && event.text == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkArbitraryLine(Fuzz::bytes(data, size));
    checkServiceLines(data, size);
    return 0;
}

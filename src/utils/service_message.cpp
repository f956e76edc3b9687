/*
 * Turns one line of JSON from the tunnel service into a typed message. A known event name decides
 * first; anything else must carry a valid call id to count as a reply. Input that fits neither,
 * broken JSON included, gives a default-built message.
 */
#include "service_message.h"

#include <QJsonDocument>
#include <QJsonObject>

ServiceMessage ServiceMessage::read(const QByteArray &line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject())
        return {};
    const QJsonObject message = document.object();
    const QString event = message.value(QStringLiteral("event")).toString();
    if (event == QLatin1String("stage")) {
        ServiceMessage stage{Kind::stage, tunnelStageFromCode(message.value(QStringLiteral("code")).toString())};
        // tunnelStageFromCode() turns "denied" into disconnected, so this flag is what still tells
        // a refusal from an ordinary disconnect.
        stage.denied = message.value(QStringLiteral("code")).toString() == QLatin1String("denied");
        return stage;
    }
    if (event == QLatin1String("error"))
        return {Kind::error, {}, 0, false, message.value(QStringLiteral("message")).toString()};
    const QJsonValue id = message.value(QStringLiteral("id"));
    // Call ids are whole numbers from 1; toInt() would read 0.5 or 1e30 as 0.
    if (!id.isDouble() || id.toInt(0) != id.toDouble() || id.toInt() <= 0)
        return {};
    // A missing or non-boolean "ok" reads as false, so such a reply counts as a refusal.
    const bool ok = message.value(QStringLiteral("ok")).toBool();
    // The caller tells success by an empty reason: a refusal always carries one.
    QString reason = ok ? QString() : message.value(QStringLiteral("error")).toString();
    if (!ok && reason.isEmpty())
        reason = QStringLiteral("the tunnel service gave no reason");
    ServiceMessage reply{Kind::reply, TunnelStage::disconnected, id.toInt(), ok, reason};
    if (ok)
        reply.status = message.value(QStringLiteral("status")).toObject();
    return reply;
}

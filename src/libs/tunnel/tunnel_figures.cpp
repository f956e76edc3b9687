/*
 * Extracts a connected tunnel's figures from the service's status object, passing each number
 * through one strict check. Uptime and both byte counts are taken together or not at all.
 */
#include "tunnel/tunnel_figures.h"

#include <cmath>

#include "tunnel_protocol.h"
#include "tunnel_stage.h"

using namespace TunnelProtocol;

namespace {
// JSON numbers are doubles: beyond 2^53 they are no longer exact counts.
constexpr double largestExactCount = 9007199254740992.0;

std::optional<qint64> count(const QJsonObject &status, QLatin1String name)
{
    const QJsonValue value = status.value(name);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Comparisons with NaN are false, so the negated range test rejects it too. The range is
    // checked before the cast: 1e30 would not fit a qint64.
    if (!(number >= 0 && number <= largestExactCount) || std::floor(number) != number)
        return std::nullopt;
    return qint64(number);
}
}  // namespace

TunnelFigures TunnelFigures::fromStatus(const QJsonObject &status)
{
    TunnelFigures figures;
    // Set before the early returns, so it is reported in any stage.
    figures.dataPlane = status.value(Status::dataPlane).toString().left(64);
    if (status.value(Status::stage).toString() != tunnelStageCode(TunnelStage::connected))
        return figures;
    const auto up = count(status, Status::upMs);
    const auto rx = count(status, Status::rxBytes);
    const auto tx = count(status, Status::txBytes);
    if (!up || !rx || !tx)
        return figures;
    figures.known = true;
    figures.upMs = *up;
    figures.rxBytes = *rx;
    figures.txBytes = *tx;
    // Optional: without a valid age the figures still count as known.
    figures.handshakeAgeSec = count(status, Status::handshakeAgeSec);
    return figures;
}

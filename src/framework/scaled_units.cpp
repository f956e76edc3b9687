/*
 * Turns the window size into the four factors and signals when they change.
 */
#include "scaled_units.h"

#include <QJSEngine>
#include <algorithm>

#include "base/app_instance.h"

ScaledUnits::Factors ScaledUnits::factorsFor(QSizeF windowSize)
{
    const qreal width = windowSize.width() / designSize.width();
    // A 360 x 640 window counts as 700 high: w is 1, h is 700 / 600, about 1.17, and r, the
    // smaller, is 1.
    const qreal height = std::max(windowSize.height(), minimumHeight) / designSize.height();
    return Factors{width, height, std::min(width, height), width};
}

ScaledUnits::ScaledUnits(QObject *parent)
    : QObject(parent)
    , m_factors(factorsFor({360, 640}))
{
}

ScaledUnits *ScaledUnits::instance()
{
    return appInstance<ScaledUnits>();
}

ScaledUnits *ScaledUnits::create(QQmlEngine *, QJSEngine *)
{
    return sharedWithQml(instance());
}

void ScaledUnits::setWindowSize(QSizeF windowSize)
{
    if (windowSize.isEmpty())
        return;
    const Factors factors = factorsFor(windowSize);
    // Comparing w and h is enough, since r and sp derive from them.
    if (factors.w == m_factors.w && factors.h == m_factors.h)
        return;
    m_factors = factors;
    emit changed();
}

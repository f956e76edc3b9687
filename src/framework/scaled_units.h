#pragma once
#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Pages state their lengths in units of a 360 x 600 design; these factors convert them
// for the current window: width unit w, height unit h, radius unit r and font unit sp.
// Pages write "24.w" as Units.w * 24.
class ScaledUnits : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Units)
    QML_SINGLETON
    Q_PROPERTY(qreal w READ w NOTIFY changed)
    Q_PROPERTY(qreal h READ h NOTIFY changed)
    Q_PROPERTY(qreal r READ r NOTIFY changed)
    Q_PROPERTY(qreal sp READ sp NOTIFY changed)

public:
    static constexpr QSizeF designSize{360, 600};
    // Heights below this count as this, so short windows keep readable sizes.
    static constexpr qreal minimumHeight = 700;

    struct Factors {
        qreal w, h, r, sp;
    };
    static Factors factorsFor(QSizeF windowSize);

    explicit ScaledUnits(QObject *parent);  // no default: QML would build its own instance
    static ScaledUnits *instance();
    static ScaledUnits *create(QQmlEngine *, QJSEngine *);

    qreal w() const { return m_factors.w; }
    qreal h() const { return m_factors.h; }
    qreal r() const { return m_factors.r; }
    qreal sp() const { return m_factors.sp; }

    void setWindowSize(QSizeF windowSize);

signals:
    void changed();

private:
    Factors m_factors;
};

/*
 * Checks how a window size becomes scale factors, and that a ScaledUnits object signals only real
 * changes. In the table w is width / 360, h is the height, raised to 700 if lower, / 600, r is the
 * smaller of the two, and sp equals w.
 */
#include <QSignalSpy>
#include <QtTest>

#include "scaled_units.h"

class TestScaledUnits : public QObject
{
    Q_OBJECT

private slots:
    void factors_data()
    {
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<qreal>("w");
        QTest::addColumn<qreal>("h");
        QTest::addColumn<qreal>("r");
        // Heights below 700 count as 700.
        QTest::newRow("start size") << QSizeF(360, 640) << 1.0 << 700.0 / 600 << 1.0;
        QTest::newRow("wide and tall") << QSizeF(720, 1200) << 2.0 << 2.0 << 2.0;
        // 180 / 360 = 0.5 and 900 / 600 = 1.5, so r follows the width.
        QTest::newRow("narrow and tall") << QSizeF(180, 900) << 0.5 << 1.5 << 0.5;
        // The height of 300 counts as 700, giving about 1.17; that is below 3.0, so here r follows
        // the height.
        QTest::newRow("wide and short") << QSizeF(1080, 300) << 3.0 << 700.0 / 600 << 700.0 / 600;
    }

    void factors()
    {
        QFETCH(QSizeF, window);
        QFETCH(qreal, w);
        QFETCH(qreal, h);
        QFETCH(qreal, r);
        const auto factors = ScaledUnits::factorsFor(window);
        QCOMPARE(factors.w, w);
        QCOMPARE(factors.h, h);
        QCOMPARE(factors.r, r);
        QCOMPARE(factors.sp, w);
    }

    void resizingNotifiesOnlyWhenTheFactorsChange()
    {
        ScaledUnits units(nullptr);
        QSignalSpy changed(&units, &ScaledUnits::changed);
        units.setWindowSize({360, 640});
        // A new object already has the factors of this size, so setting it is no change.
        QCOMPARE(changed.count(), 0);
        units.setWindowSize({360, 650});  // still under the minimum height
        QCOMPARE(changed.count(), 0);
        units.setWindowSize({720, 640});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(units.w(), 2.0);
    }
};

QTEST_GUILESS_MAIN(TestScaledUnits)
#include "tst_scaled_units.moc"

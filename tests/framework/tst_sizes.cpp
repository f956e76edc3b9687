// The named sizes (Sizes.qml) as the pages read them: every name a page uses exists, and
// the sizes written in units follow the window while the others stay in logical pixels.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include "qml_references.h"

#include "app_engine.h"
#include "scaled_units.h"

class TestSizes : public QObject
{
    Q_OBJECT

    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_holder;  // a QML object that holds the singleton
    QObject *m_sizes = nullptr;

private slots:
    void initTestCase()
    {
        prepareEngine(m_engine);
        QQmlComponent component(&m_engine);
        component.setData("import QtQml\nimport Velmora\nQtObject { readonly property QtObject sizes: Sizes }", QUrl());
        m_holder.reset(component.create());
        QVERIFY2(m_holder, qPrintable(component.errorString()));
        m_sizes = m_holder->property("sizes").value<QObject *>();
        QVERIFY(m_sizes);
    }

    // A name that does not exist would silently lay the page out with nothing in its place.
    void everySizeAPageNamesExists()
    {
        const QSet<QString> names = namesReadFrom(QStringLiteral("Sizes"));
        QVERIFY(names.contains(QStringLiteral("pageMargin")));  // the pages were read

        for (const QString &name : std::as_const(names)) {
            const QVariant value = m_sizes->property(name.toLatin1());
            QVERIFY2(value.metaType() == QMetaType::fromType<double>(), qPrintable(name));
            QVERIFY2(value.toDouble() > 0, qPrintable(name));
        }
    }

    void unitsFollowTheWindow_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<qreal>("atStart");  // 360 x 640
        QTest::addColumn<qreal>("wide");     // 720 x 900: w 2, h 1.5, r 1.5
        QTest::newRow("logical pixels") << QByteArray("pageMargin") << 12.0 << 12.0;
        QTest::newRow("width unit") << QByteArray("contentMargin") << 12.0 << 24.0;
        QTest::newRow("height unit") << QByteArray("chatButtonHeight") << 40 * 700.0 / 600 << 60.0;
        QTest::newRow("radius unit") << QByteArray("rowIconSize") << 24.0 << 36.0;
        QTest::newRow("font unit") << QByteArray("headingTextSize") << 20.0 << 40.0;
    }
    void unitsFollowTheWindow()
    {
        QFETCH(QByteArray, name);
        QFETCH(qreal, atStart);
        QFETCH(qreal, wide);
        ScaledUnits::instance()->setWindowSize({360, 640});
        QCOMPARE(m_sizes->property(name).toDouble(), atStart);
        ScaledUnits::instance()->setWindowSize({720, 900});
        QCOMPARE(m_sizes->property(name).toDouble(), wide);
        ScaledUnits::instance()->setWindowSize({360, 640});
    }
};

QTEST_MAIN(TestSizes)
#include "tst_sizes.moc"

// The page scaffold puts a bar given as a value at the top of its page and the page's own
// items below it, or over the whole page when there is no bar, and keeps them there as the
// window is resized.
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "app_engine.h"
#include "quick_items.h"

class TestPageScaffold : public QObject
{
    Q_OBJECT

    QQmlApplicationEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;

    QRectF sceneRect(const QString &name) const
    {
        QQuickItem *item = findQuickItem(m_window->contentItem(), name);
        return item && item->isVisible() ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    }

private slots:
    void initTestCase()
    {
        prepareEngine(m_engine);
        QQmlComponent component(&m_engine);
        // Two pages side by side: one with a bar, one without.
        component.setData("import QtQuick\nimport Velmora\n"
                          "Window { width: 360; height: 640; visible: true\n"
                          "  PageScaffold { width: 180; height: parent.height\n"
                          "    appBar: AppBar { title: 'Title'; showBack: false }\n"
                          "    Item { objectName: 'barPageBody'; anchors.fill: parent } }\n"
                          "  PageScaffold { x: 180; width: 180; height: parent.height\n"
                          "    Item { objectName: 'plainPageBody'; anchors.fill: parent } } }",
                          QUrl());
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(m_window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void theBarIsOnTopAndTheBodyBelowIt_data()
    {
        QTest::addColumn<int>("height");
        QTest::newRow("as opened") << 640;
        QTest::newRow("resized") << 500;
    }
    void theBarIsOnTopAndTheBodyBelowIt()
    {
        QFETCH(int, height);
        m_window->resize(360, height);
        QTRY_COMPARE(sceneRect(QStringLiteral("appBar")), QRectF(0, 0, 180, 56));
        QCOMPARE(findQuickItem(m_window->contentItem(), QStringLiteral("title"))->property("text").toString(),
                 QStringLiteral("Title"));
        QTRY_COMPARE(sceneRect(QStringLiteral("barPageBody")), QRectF(0, 56, 180, height - 56));
        QTRY_COMPARE(sceneRect(QStringLiteral("plainPageBody")), QRectF(180, 0, 180, height));
    }
};

QTEST_MAIN(TestPageScaffold)
#include "tst_page_scaffold.moc"

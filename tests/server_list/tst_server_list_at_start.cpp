// The server list opened while the program's store is still opening, as a page asked for
// at start (or tapped at once) is: it waits for the store and shows the stored list
// instead of probing every server again.
#include <QtTest>

#include "controller_registry.h"
#include "server_list_logic.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "store_test_support.h"

class TestServerListAtStart : public QObject
{
    Q_OBJECT

private slots:
    void theStoredListIsShownOnceTheStoreHasOpened()
    {
        QCoreApplication::setApplicationName(QStringLiteral("velmora-vpn-test"));
        QStringList stored;
        for (int i = 1; i <= 10; ++i)
            stored << QStringLiteral("198.51.100.%1:51820").arg(i);
        {
            PreferenceStore earlierRun(PreferenceStore::defaultFilePath());
            openAndWait(earlierRun);
            earlierRun.writeList(PrefKey::serverList, stored);
            earlierRun.waitForWrites();
        }

        auto *store = PreferenceStore::instance();
        QVERIFY(!store->isOpen());
        auto *logic = ControllerRegistry::instance()->put(new ServerListLogic);
        // A probe now would fail: this library has no probe function.
        logic->setProbeLibrary(QStringLiteral(STANDIN_PROBE_MISSING));
        ControllerRegistry::instance()->frameRendered();  // the page's ready step
        QCoro::waitFor(store->open());                    // the start-up sequence's

        QTRY_COMPARE(logic->entries().size(), 10);
        QCOMPARE(logic->entries().first(), QStringLiteral("198.51.100.1:51820#1"));
        QVERIFY(!logic->isProbing());
        QCOMPARE(store->readList(PrefKey::serverList), stored);
        delete logic;
    }
};

QTEST_GUILESS_MAIN(TestServerListAtStart)
#include "tst_server_list_at_start.moc"

// Writes the preference store without pause until it is killed. Each round writes a
// counter into "username" and a list of that many entries into "serverList", plus the
// same counter sealed in "token", so a reader can tell a whole store from a torn one.
#include <QCoreApplication>
#include <QCoroTask>
#include <QTimer>
#include <cstdio>

#include "storage/preference_keys.h"
#include "storage/preference_store.h"

QCoro::Task<> writeForever(PreferenceStore &store)
{
    co_await store.open();
    for (int round = 1;; ++round) {
        const QString counter = QString::number(round);
        store.writeText(PrefKey::token, counter);
        QStringList list;
        for (int i = 0; i < round % 50; ++i)
            list << QStringLiteral("entry-%1").arg(i);
        store.writeList(PrefKey::serverList, list);
        store.writeText(PrefKey::username, counter);
        if (round % 20 == 0) {
            store.waitForWrites();  // let the disk keep up now and then
            if (round == 20) {
                // Tells the test that a whole store is on disk: any kill from now on
                // must leave one behind.
                std::fputs("persisted\n", stdout);
                std::fflush(stdout);
            }
        }
    }
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    PreferenceStore store(app.arguments().value(1));
    QTimer::singleShot(0, &app, [&store] { writeForever(store); });
    return app.exec();
}

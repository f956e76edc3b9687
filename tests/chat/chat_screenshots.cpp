// Renders the chat pages with content for docs/screenshots (not a test): a key list with
// a few entries, the editor with its length list open, the chat page with a message and
// its result. Run by scripts/chat-screenshots in a fresh home with a keyring.
//   chat_screenshots OUT_FOLDER SUFFIX      (VELMORA_COLOR_SCHEME, VELMORA_LOCALE choose the look)
#include <QCoroTask>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "app_engine.h"
#include "base/app_settings.h"
#include "key_entry.h"
#include "page_stack.h"
#include "program_window.h"
#include "quick_items.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "window_driver.h"

// References the plugin class by name so that the linker keeps the statically linked QML module.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

// Set once in main before the first call of item() or save(), which both use it without a null
// check.
QQuickWindow *window = nullptr;

QQuickItem *item(const QString &name)
{
    QQuickItem *found = nullptr;
    // Found but hidden after the wait still makes a picture: only a missing item ends the run.
    static_cast<void>(QTest::qWaitFor(
        [&] { return (found = findQuickItem(window->contentItem(), name)) && found->isVisible(); }, 5000));
    if (!found)
        qFatal("no item %s", qPrintable(name));
    return found;
}

// A step the pictures cannot do without: the program stops when it fails.
void need(bool done, const char *step, const QString &name)
{
    // Step and name read as one message, for example "could not click createKeyButton".
    if (!done)
        qFatal("could not %s %s", step, qPrintable(name));
}

void save(const QString &folder, const QString &name)
{
    // Unlike a plain sleep, qWait keeps the event loop running, so loading and animations go on
    // meanwhile.
    QTest::qWait(400);  // pictures load and the press feedback fades
    const QString path = folder + u'/' + name;
    // The image format follows from the .png ending. The folder must already exist, because saving
    // does not create it, and a failed save ends the run.
    if (!window->grabWindow().save(path))
        qFatal("could not save %s", qPrintable(path));
}

}  // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 3)
        qFatal("usage: chat_screenshots OUT_FOLDER SUFFIX");
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString suffix = QString::fromLocal8Bit(argv[2]);
    // Passes on only the program name, so the output folder and the suffix are not taken for
    // application arguments.
    AppSettings::instance().applyArguments(QCoreApplication::arguments().mid(0, 1));
    prepareLookAndLanguage();
    QQmlApplicationEngine engine;
    window = loadProgramWindow(engine);
    if (!window)
        qFatal("no window");

    auto *store = PreferenceStore::instance();
    // Blocks until the store's coroutine has finished, because the list is written right after it.
    QCoro::waitFor(store->open());
    // Covers a Latin remark, an empty one and a Chinese one, with keys of 16, 16 and 24
    // characters.
    store->writeList(PrefKey::aesKeyList,
                     {KeyEntry{QStringLiteral("Alice"), QStringLiteral("q7Lm2xR9vB4nK8sD")}.toText(),
                      KeyEntry{QString(), QStringLiteral("Zt5pW1cY6hJ3eN0a")}.toText(),
                      KeyEntry{QStringLiteral("老王的钥匙"), QStringLiteral("m4Hs8Qw2Xk6Vb1Ld9Rf3Tg7Y")}.toText()});

    auto *pages = PageStack::instance();
    pages->push(QStringLiteral("EncryptKeyListPage"));
    // Called only for its wait: rows count from 0, so this is the last of the three entries.
    item(QStringLiteral("keyRemark2"));
    save(folder, QStringLiteral("chat-key-list-") + suffix + QStringLiteral(".png"));

    const WindowDriver driver(window);
    need(driver.click(QStringLiteral("createKeyButton")), "click", QStringLiteral("createKeyButton"));
    // typeKeys names no field, so the focus has to be in place first.
    need(driver.focus(QStringLiteral("remarkField")), "type into", QStringLiteral("remarkField"));
    driver.typeKeys(QStringLiteral("Bob"));
    need(driver.click(QStringLiteral("randomKeyButton")), "click", QStringLiteral("randomKeyButton"));
    need(driver.click(QStringLiteral("keyLengthPicker")), "click", QStringLiteral("keyLengthPicker"));
    // Waits for the open list before a key is sent to the window.
    item(QStringLiteral("keyLengthOption24"));
    QTest::keyClick(window, Qt::Key_Down);
    save(folder, QStringLiteral("chat-key-editor-") + suffix + QStringLiteral(".png"));
    QTest::keyClick(window, Qt::Key_Escape);
    pages->close(QStringLiteral("EncryptEditKeyPage"));

    need(driver.click(QStringLiteral("openKey0")), "click", QStringLiteral("openKey0"));
    need(driver.focus(QStringLiteral("chatInput")), "type into", QStringLiteral("chatInput"));
    driver.typeKeys(QStringLiteral("Meet at the station at eight. 车站见,八点。"));
    save(folder, QStringLiteral("chat-") + suffix + QStringLiteral(".png"));

    need(driver.click(QStringLiteral("encryptButton")), "click", QStringLiteral("encryptButton"));
    // The result may appear some time after the click, so the picture waits for it.
    item(QStringLiteral("resultText"));
    save(folder, QStringLiteral("chat-result-") + suffix + QStringLiteral(".png"));

    // Lets pending writes finish before the process ends.
    store->waitForWrites();
    return 0;
}

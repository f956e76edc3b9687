// Every control of every page as a screen reader meets it: the window on an X server of
// the test's own with the accessibility bridge on, its tree read from the AT-SPI bus as
// Orca reads it. Each item a hand can press, tap or type into must belong to a control
// with a role and a name on the bus, and a control that can be checked says whether it is.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QtTest>

#include "a11y_window.h"
#include "accessible_controls.h"
#include "app_locale.h"
#include "atspi_tree.h"
#include "base/app_settings.h"
#include "fake_tunnel_service.h"
#include "page_stack.h"
#include "program_window.h"
#include "theme.h"
#include "window_driver.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {
// What a screen reader reads as the control's name. Qt gives a password field none (its
// name could give the text away); a screen reader reads its description there.
QString spokenName(QAccessibleInterface *control)
{
    if (control->state().passwordEdit)
        return control->text(QAccessible::Description);
    return control->text(QAccessible::Name);
}

// What a screen reader says of a control, for a failure message.
QString described(const UsableItem &usable)
{
    if (!usable.control)
        return usable.where + QStringLiteral(": no accessible control");
    return usable.where + QStringLiteral(": role ") + QString::number(usable.control->role())
        + QStringLiteral(", name \"") + usable.control->text(QAccessible::Name) + u'"';
}
}  // namespace

class TestAccessibleNames : public QObject
{
    Q_OBJECT

    FakeTunnelService m_service;
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    WindowDriver m_driver;

    // Opens the page as the program's own navigation does: a home tab, or a page pushed.
    bool open(const QString &page)
    {
        PageStack *stack = PageStack::instance();
        if (!m_driver.backTo(QStringLiteral("HomePage")))
            return false;
        bool tab = false;
        const int tabIndex = page.toInt(&tab);
        if (tab)
            home()->switchTab(tabIndex);
        else if (!stack->push(page))
            return false;
        return m_driver.waitForPage(tab ? QStringLiteral("HomePage") : page);
    }

    // What the page offers once it stands still: the same items at the same places in two
    // frames in a row (a tab slides in, a list fills).
    QList<UsableItem> settledUsableItems()
    {
        const auto places = [](const QList<UsableItem> &items) {
            QList<QRectF> rects;
            for (const UsableItem &each : items)
                rects << each.item->mapRectToScene(each.item->boundingRect());
            return rects;
        };
        QList<UsableItem> now = usableItems(m_window->contentItem());
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            m_driver.waitForFrame();
            QList<UsableItem> next = usableItems(m_window->contentItem());
            if (places(next) == places(now))
                return next;
            now = std::move(next);
        }
        qWarning("the page did not come to rest");
        return now;
    }

private slots:
    void initTestCase()
    {
        // Every service the pages ask is refused at once: the pages show what they show
        // without their content, and their controls are what is checked.
        refuseOutsideServices(m_service.socketPath(), this);
        m_window = startProgramWindow(m_engine, m_driver);
        QVERIFY(m_window);
        QVERIFY(QAccessible::isActive());
        // Keys go to the active window, as on a desktop.
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    void everyControlHasARoleAndAName_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("dark");
        const QList<std::pair<const char *, QString>> pages{
            {"VPN tab", QStringLiteral("0")},
            {"tools tab", QStringLiteral("1")},
            {"settings tab", QStringLiteral("2")},
            {"server list", QStringLiteral("ServerListPage")},
            {"sign-in", QStringLiteral("LoginPage")},
            {"registration", QStringLiteral("RegisterPage")},
            {"password reset", QStringLiteral("ForgetPasswordPage")},
            {"mailbox", QStringLiteral("TempMailPage")},
            {"chat keys", QStringLiteral("EncryptKeyListPage")},
            {"IP location", QStringLiteral("MapPage")},
            {"websites", QStringLiteral("WebsitePage")},
            {"notifications", QStringLiteral("NotifyPage")},
            {"diagnostics", QStringLiteral("DiagnosticsPage")},
            {"split tunnelling", QStringLiteral("SplitTunnelPage")},
        };
        // Right to left and dark too: the names follow the language, the roles stay.
        for (const auto &[name, page] : pages) {
            QTest::addRow("%s", name) << page << QStringLiteral("en_US") << false;
            QTest::addRow("%s, fa_IR dark", name) << page << QStringLiteral("fa_IR") << true;
        }
    }
    void everyControlHasARoleAndAName()
    {
        QFETCH(QString, page);
        QFETCH(QString, locale);
        QFETCH(bool, dark);
        AppLocale::instance()->setName(locale);
        Theme::instance()->setDark(dark);
        QVERIFY2(open(page), qPrintable(page));

        const QList<UsableItem> usable = settledUsableItems();
        QVERIFY2(!usable.isEmpty(), "the page shows nothing to use");
        const BusTree tree = readBusTree();
        QVERIFY2(tree.error.isEmpty(), qPrintable(tree.error));

        QStringList faults;
        QSet<QAccessibleInterface *> checked;
        for (const UsableItem &each : usable) {
            if (!each.control || spokenName(each.control).trimmed().isEmpty()) {
                faults << described(each);
                continue;
            }
            // A button inside a field (the password's eye) is a control of its own.
            if ((each.use == UsableItem::Use::press) == (each.control->role() == QAccessible::EditableText)) {
                faults << described(each) + QStringLiteral(" for what is ")
                        + (each.use == UsableItem::Use::press ? QStringLiteral("pressed") : QStringLiteral("typed"));
                continue;
            }
            if (checked.contains(each.control))
                continue;
            checked.insert(each.control);
            const QString path = busPath(each.control);
            const auto node = tree.nodes.constFind(path);
            if (node == tree.nodes.cend()) {
                faults << each.where + QStringLiteral(": not on the bus");
                continue;
            }
            if (node->role.isEmpty() || node->role == u"unknown" || node->role == u"filler")
                faults << each.where + QStringLiteral(": role on the bus is \"") + node->role + u'"';
            if ((each.control->state().passwordEdit ? node->description : node->name) != spokenName(each.control))
                faults << each.where + QStringLiteral(": the bus says \"") + node->name + u'"';
            if (each.control->state().checkable
                && node->states.contains(u"checked") != bool(each.control->state().checked))
                faults << each.where + QStringLiteral(": its checked state is not on the bus");
        }
        QVERIFY2(faults.isEmpty(), qPrintable(u'\n' + faults.join(u'\n')));
        qInfo("%lld controls for %lld usable items", qint64(checked.size()), qint64(usable.size()));
    }

    // The status line is heard when the tunnel's stage changes, wherever the focus is: the
    // bus carries what Orca reads out for a notification, its "showing" event, with the
    // new status as its name.
    void theStatusLineIsAnnounced_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addRow("en_US") << QStringLiteral("en_US");
        QTest::addRow("fa_IR") << QStringLiteral("fa_IR");
    }
    void theStatusLineIsAnnounced()
    {
        QFETCH(QString, locale);
        AppLocale::instance()->setName(locale);
        Theme::instance()->setDark(false);
        QVERIFY(open(QStringLiteral("0")));
        m_service.sendStage(QStringLiteral("disconnected"));
        QTRY_COMPARE(home()->stage(), TunnelStages::TunnelStage::disconnected);
        const QString before = m_driver.textOf(QStringLiteral("statusText"));

        BusEventListener listener;
        const QString error = listener.start({QStringLiteral("object:state-changed:showing")});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_service.sendStage(QStringLiteral("connected"));
        const QString status = m_driver.waitForText(QStringLiteral("statusText"),
                                                    [&](const QString &text) { return text != before; });
        QVERIFY(status != before);
        QVERIFY(listener.waitFor([&](const BusEvent &event) {
            return event.detail == 1 && event.role == u"notification" && event.name == status;
        }));
        m_service.sendStage(QStringLiteral("disconnected"));
        QTRY_COMPARE(home()->stage(), TunnelStages::TunnelStage::disconnected);
    }
};

int main(int argc, char *argv[])
{
    return runWithScreenReaderBus<TestAccessibleNames>(argc, argv);
}

#include "tst_accessible_names.moc"

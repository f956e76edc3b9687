/*
 * Feeds unit names to AppScopeName::parse() and checks whether each is taken and, if so, which
 * launcher and app id it yields. Qt Test runs names() once for each row that names_data() adds. A
 * refused row ends at the has_value() check, so its launcher and appId columns stay empty and are
 * never compared.
 */
#include "app_scope_name.h"

#include <QTest>

// The names desktops give the units they start apps in, and what the service reads from
// them; anything else is the user's own naming and catches nothing.
class AppScopeNameTest : public QObject
{
    Q_OBJECT
private slots:
    void names_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("launcher");
        QTest::addColumn<QString>("appId");
        auto taken = [](const char *row, const char *unit, const char *launcher, const char *id) {
            QTest::newRow(row) << QString::fromLatin1(unit) << true << QString::fromLatin1(launcher)
                               << QString::fromLatin1(id);
        };
        auto refused = [](const char *row, const char *unit) {
            QTest::newRow(row) << QString::fromLatin1(unit) << false << QString() << QString();
        };
        taken("GNOME's scope", "app-gnome-firefox-4242.scope", "gnome", "firefox");
        taken("KDE's scope, reverse-DNS id", "app-org.kde.konsole-1a2b3c.scope", "", "org.kde.konsole");
        taken("no launcher", "app-firefox-77.scope", "", "firefox");
        // The doubled backslash puts the four characters \x2d, systemd's escape for a dash, into
        // the name. The parser has to split at the plain dashes before it unescapes; the other way
        // round, "alarm" and "notify" would count as extra parts.
        taken("escaped dash in the id", "app-gnome-org.gnome.Evolution\\x2dalarm\\x2dnotify-1234.scope", "gnome",
              "org.gnome.Evolution-alarm-notify");
        taken("the command line's launcher", "app-velmora\\x2dexclude-9f8e7d.scope", "", "velmora-exclude");
        taken("a service with a random instance", "app-gnome-org.gnome.Terminal@c0ffee.service", "gnome",
              "org.gnome.Terminal");
        taken("a service without one", "app-flatpak-org.mozilla.firefox.service", "flatpak", "org.mozilla.firefox");
        taken("systemd-run's random suffix", "app-glib-thunderbird-3f2e1d0c9b8a.scope", "glib", "thunderbird");
        refused("not an app unit", "session-2.scope");
        refused("a slice", "app-org.gnome.Terminal.slice");
        refused("no random suffix on a scope", "app-firefox.scope");
        refused("too many parts", "app-a-b-c-1.scope");
        refused("an empty id", "app--1.scope");
        refused("a bad escape", "app-fire\\x2fox-1.scope");
        refused("a short escape", "app-firefox\\x2-1.scope");
        refused("a backslash", "app-fire\\fox-1.scope");
        refused("a quote", "app-fire\"fox-1.scope");
        refused("a space", "app-fire fox-1.scope");
        // Here the escape itself is well formed; the name is refused for the character it decodes
        // to.
        refused("an escaped quote", "app-fire\\x22fox-1.scope");
        refused("an empty instance", "app-firefox@.service");
        refused("a random with a dot", "app-firefox-1.2.scope");
        refused("another type", "app-firefox-1.mount");
        // 4 + 260 + 8 = 272 characters, with nothing but the length to object to.
        refused("too long", (QByteArray("app-") + QByteArray(260, 'a') + "-1.scope").constData());
    }
    void names()
    {
        QFETCH(QString, unit);
        QFETCH(bool, taken);
        const std::optional<AppScopeName> name = AppScopeName::parse(unit);
        QCOMPARE(name.has_value(), taken);
        if (!taken)
            return;
        // Reached with a value present only, as a refused name has returned above.
        QTEST(name->launcher, "launcher");
        QTEST(name->appId, "appId");
    }
};

QTEST_GUILESS_MAIN(AppScopeNameTest)
#include "tst_app_scope_name.moc"

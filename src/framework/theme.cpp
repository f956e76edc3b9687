/*
 * Holds the active theme data and swaps it whole between light and dark. The setting decides when
 * it says "dark" or "light"; otherwise a SystemAppearance watcher does.
 */
#include "theme.h"

#include <QJSEngine>

#include "base/app_instance.h"
#include "base/app_settings.h"
#include "custom_theme.h"
#include "platform/system_appearance.h"

Theme::Theme(QObject *parent)
    : QObject(parent)
    , m_data(customLightTheme())
{
}

Theme *Theme::instance()
{
    return appInstance<Theme>();
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    return sharedWithQml(instance());
}

void Theme::setDark(bool dark)
{
    if (dark == m_data.dark)
        return;
    m_data = dark ? customDarkTheme() : customLightTheme();
    emit changed();
}

void Theme::followSystem()
{
    const QString forced = AppSettings::instance().colorScheme();
    if (forced == u"dark" || forced == u"light") {
        setDark(forced == u"dark");
        return;
    }
    follow(SystemAppearance::create(this));
}

void Theme::follow(SystemAppearance *appearance)
{
    // Takes the present state first, as the signal reports later changes. If it is light and so is
    // the theme, changed() is not emitted.
    setDark(appearance->isDark());
    connect(appearance, &SystemAppearance::darkChanged, this, &Theme::setDark);
}

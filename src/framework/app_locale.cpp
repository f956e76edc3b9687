/*
 * Keeps the locale name in the catalogue's translator and derives the layout direction from it.
 * The constructor picks the starting name, install() puts translator and direction into effect,
 * and later names arrive through setName(), called directly or by a SystemLocale signal.
 */
#include "app_locale.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QJSEngine>

#include "base/app_instance.h"
#include "base/app_settings.h"
#include "look/system_locale.h"

AppLocale::AppLocale(QObject *parent)
    : QObject(parent)
{
    m_translator.setLocaleName(startLocaleName());
}

AppLocale *AppLocale::instance()
{
    return appInstance<AppLocale>();
}

AppLocale *AppLocale::create(QQmlEngine *, QJSEngine *)
{
    return sharedWithQml(instance());
}

QString AppLocale::startLocaleName()
{
    const QString forced = SystemLocale::normalized(AppSettings::instance().locale());
    const QString name = forced.isEmpty() ? SystemLocale::current() : forced;
    // A bare "C" or "POSIX" locale has no language: fall back to American English.
    return name.isEmpty() ? QStringLiteral("en_US") : name;
}

bool AppLocale::isRightToLeftLanguage(const QString &localeName)
{
    // "iw_IL" is cut to "iw" and becomes "he", which is on the list; "de_DE" is cut to "de", which
    // is not.
    QString language = localeName.section(u'_', 0, 0).toLower();
    if (language == u"iw")  // the deprecated code of Hebrew
        language = QStringLiteral("he");
    static const QStringList rightToLeft{QStringLiteral("ar"), QStringLiteral("fa"), QStringLiteral("he"),
                                         QStringLiteral("ps"), QStringLiteral("ur")};
    return rightToLeft.contains(language);
}

void AppLocale::install()
{
    if (m_installed)
        return;
    m_installed = true;
    QCoreApplication::installTranslator(&m_translator);
    QGuiApplication::setLayoutDirection(isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    if (AppSettings::instance().locale().isEmpty())
        follow(new SystemLocale(QDBusConnection::systemBus(), this));
}

void AppLocale::follow(SystemLocale *systemLocale)
{
    // Nothing is read from the watcher here: the present name stays until its first signal.
    connect(systemLocale, &SystemLocale::changed, this, &AppLocale::setName);
}

void AppLocale::setName(const QString &localeName)
{
    if (localeName == name())
        return;
    // The name must be set before the direction, as isRightToLeft() reads it back from the
    // translator; changed() comes last so that its receivers find both in place.
    m_translator.setLocaleName(localeName);
    QGuiApplication::setLayoutDirection(isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    emit changed();
}

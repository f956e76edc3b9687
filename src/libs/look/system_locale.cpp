/*
 * Turns locale names from Qt and from systemd's locale service into one form and reports changes
 * through the changed signal. Two sources feed it: the application's LocaleChange event, answered
 * by asking QLocale again, and D-Bus property changes, answered from the assignments they carry
 * or, when the property is merely invalidated, by an asynchronous read. Both paths pass through
 * normalized() and end in announce(), which drops empty names. The last name is not stored, so the
 * same locale can be emitted more than once.
 */
#include "look/system_locale.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QLocale>
#include <QRegularExpression>

SystemLocale::SystemLocale(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    // The application object must exist before this constructor runs. A filter on it also sees
    // events sent to other objects, hence the check of watched in eventFilter().
    QCoreApplication::instance()->installEventFilter(this);
    if (m_bus.isConnected()) {
        m_bus.connect(QString::fromLatin1(localeService), QString::fromLatin1(localePath),
                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
                      SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    }
}

QString SystemLocale::current()
{
    const QLocale system = QLocale::system();
    const QStringList preferred = system.uiLanguages();
    return normalized(preferred.isEmpty() ? system.name() : preferred.first());
}

QString SystemLocale::normalized(const QString &name)
{
    // Drop the encoding and the modifier of POSIX names.
    const QString bare = name.section(u'.', 0, 0).section(u'@', 0, 0);
    const QStringList parts = bare.split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.first() == u"C" || parts.first() == u"POSIX")
        return {};
    const QString language = parts.first().toLower();
    // After the language may come a script ("Hant", four letters) and then the region:
    // two letters or three digits.
    static const QRegularExpression region(QStringLiteral("^([A-Za-z]{2}|[0-9]{3})$"));
    // Starts behind the language and takes the first part shaped like a region: "es-419" gives
    // "es_419", while "zh-Hant" has no such part and gives "zh".
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (region.match(parts.at(i)).hasMatch())
            return language + u'_' + parts.at(i).toUpper();
    return language;
}

QString SystemLocale::fromAssignments(const QStringList &assignments)
{
    QHash<QString, QString> values;
    for (const QString &assignment : assignments)
        values.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
    // A variable that is absent or normalizes to nothing passes the choice on. With LANGUAGE=C:de
    // and LANG=fr_FR.UTF-8 the result is "fr_FR", because just the first entry of the LANGUAGE
    // list is looked at.
    for (const QString &name : {QStringLiteral("LANGUAGE"), QStringLiteral("LC_MESSAGES"), QStringLiteral("LANG")}) {
        // LANGUAGE is a list of preferences separated by colons.
        const QString locale = normalized(values.value(name).section(u':', 0, 0));
        if (!locale.isEmpty())
            return locale;
    }
    return {};
}

bool SystemLocale::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LocaleChange)
        announce(current());
    return QObject::eventFilter(watched, event);
}

void SystemLocale::onPropertiesChanged(const QString &interface, const QVariantMap &changedProperties,
                                       const QStringList &invalidatedProperties)
{
    if (interface != QLatin1String(localeInterface))
        return;
    if (changedProperties.contains(QStringLiteral("Locale")))
        announce(fromAssignments(changedProperties.value(QStringLiteral("Locale")).toStringList()));
    else if (invalidatedProperties.contains(QStringLiteral("Locale")))
        readLocaleProperty();
}

void SystemLocale::readLocaleProperty()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(localeService), QString::fromLatin1(localePath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(localeInterface) << QStringLiteral("Locale");
    // The watcher is a child of this object, so if this object goes before the answer comes, the
    // watcher goes too and the lambda does not run.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (!reply.isError())
            announce(fromAssignments(reply.value().variant().toStringList()));
    });
}

void SystemLocale::announce(const QString &localeName)
{
    if (!localeName.isEmpty())
        emit changed(localeName);
}

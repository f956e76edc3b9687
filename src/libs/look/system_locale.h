#pragma once
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

// The system's locale as the catalogue names locales: language code, "_", country code
// ("de_DE"), or the language code alone when the system gives no country.
class SystemLocale : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *localeService = "org.freedesktop.locale1";
    static constexpr const char *localePath = "/org/freedesktop/locale1";
    static constexpr const char *localeInterface = "org.freedesktop.locale1";

    // Notices changes of the system's locale while the program runs: the LocaleChange
    // event where the platform sends one, and the "Locale" property of systemd's
    // locale service on the given (system) bus.
    explicit SystemLocale(const QDBusConnection &bus, QObject *parent = nullptr);

    // The platform's first preferred locale, read from the locale environment.
    static QString current();
    // "de-DE", "de_DE.UTF-8", "zh-Hant-HK", "sr_RS@latin" → "de_DE", "de_DE", "zh_HK", "sr_RS";
    // "C", "POSIX" and "" give an empty name.
    static QString normalized(const QString &name);
    // The locale for texts from assignments such as "LANG=de_DE.UTF-8": the first of
    // LANGUAGE, then LC_MESSAGES, then LANG.
    static QString fromAssignments(const QStringList &assignments);

signals:
    void changed(const QString &localeName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changedProperties,
                             const QStringList &invalidatedProperties);

private:
    void readLocaleProperty();
    void announce(const QString &localeName);

    QDBusConnection m_bus;
};

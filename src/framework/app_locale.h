#pragma once
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "messages.h"

class QQmlEngine;
class QJSEngine;
class SystemLocale;

// The program's current locale: it picks the texts of the catalogue and the layout
// direction (right to left for Arabic, Persian, Hebrew, Pashto and Urdu).
class AppLocale : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AppLocale)
    QML_SINGLETON
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(bool rightToLeft READ isRightToLeft NOTIFY changed)

public:
    explicit AppLocale(QObject *parent);  // no default: QML would build its own instance
    static AppLocale *instance();
    static AppLocale *create(QQmlEngine *, QJSEngine *);

    // The locale to start with: the setting when given, else the system's first
    // preferred locale ("de-DE" becomes "de_DE"); en_US when neither names a language.
    static QString startLocaleName();
    static bool isRightToLeftLanguage(const QString &localeName);

    QString name() const { return m_translator.localeName(); }
    bool isRightToLeft() const { return isRightToLeftLanguage(name()); }

    // Installs the catalogue's translator into the application and, unless the setting
    // fixes the locale for the run, follows the system's locale from then on. Once only.
    void install();
    // Follows the given watcher of the system's locale (tests hand in one on their own bus).
    void follow(SystemLocale *systemLocale);
    void setName(const QString &localeName);

signals:
    void changed();

private:
    CatalogueTranslator m_translator;
    bool m_installed = false;
};

#pragma once
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <memory>

// The message catalogue: for each locale a table from translation key to text, read from
// the per-locale data files in the resources (assets/i18n/<locale>.json).
class Messages
{
public:
    using Table = QHash<QString, QString>;

    // The locales in catalogue order; where two share a language the later one stands
    // for the language alone.
    static const QStringList &locales();
    // Every locale's table, read once (the catalogue's tests, the command line's English).
    static const Messages &catalogue();
    // Only the tables a lookup in the locale can reach (its own, its language's, en_US),
    // read now: the window needs one language, not eleven.
    static Messages reachableFrom(const QString &localeName);

    explicit Messages(QHash<QString, Table> tables);

    const QHash<QString, Table> &keys() const { return m_tables; }
    // The text of the key in the locale ("de_DE"), else in the locale's language, else in
    // en_US, else the key itself.
    QString lookup(const QString &localeName, const QString &key) const;
    bool holds(const QString &key) const;

private:
    QHash<QString, Table> m_tables;
    QHash<QString, QString> m_localeOfLanguage;
};

// Hands the catalogue to Qt's translation machinery, so that qsTr("key") in pages and
// tr() in controllers give the current locale's text. It holds the tables of its locale
// only, read when the locale is set.
class CatalogueTranslator : public QTranslator
{
public:
    void setLocaleName(const QString &localeName);
    QString localeName() const;

    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override;
    bool isEmpty() const override { return false; }

private:
    mutable QMutex m_mutex;  // Qt may translate on any thread
    QString m_localeName;
    std::shared_ptr<const Messages> m_messages;
};

// The current locale's text of a translation key, for controllers.
QString translated(const QString &key);
// The same with `detail` in its "%1", for texts that have a place for it (others as they are).
QString translated(const QString &key, const QString &detail);

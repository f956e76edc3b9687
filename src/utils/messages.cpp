/*
 * Reads the translation tables from JSON resources and finds a key's text through a chain of
 * fallbacks. A text asked for with translated() goes through QCoreApplication to the installed
 * CatalogueTranslator, which asks its Messages object. Those tables do not change once built, so
 * the translator's lock guards only the exchange of one set for another, not the lookups.
 */
#include "messages.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "base/debug_log.h"

namespace {
// "de_DE" gives "de"; a name without an underscore comes back whole.
QString languageOf(const QString &localeName)
{
    return localeName.section(u'_', 0, 0);
}

Messages::Table readTable(const QString &localeName)
{
    QFile file(QStringLiteral(":/Velmora/assets/i18n/") + localeName + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Messages::Table table;
    // Text that is not a JSON object gives an empty one, so a damaged file ends like an absent
    // one: as an empty table, which the callers leave out.
    const QJsonObject texts = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = texts.begin(); it != texts.end(); ++it)
        table.insert(it.key(), it.value().toString());
    return table;
}
}  // namespace

const QStringList &Messages::locales()
{
    static const QStringList order{QStringLiteral("zh_CN"), QStringLiteral("en_US"), QStringLiteral("es_ES"),
                                   QStringLiteral("fr_FR"), QStringLiteral("de_DE"), QStringLiteral("zh_TW"),
                                   QStringLiteral("ja_JP"), QStringLiteral("ko_KR"), QStringLiteral("pt_PT"),
                                   QStringLiteral("ru_RU"), QStringLiteral("fa_IR")};
    return order;
}

const Messages &Messages::catalogue()
{
    static const Messages messages([] {
        QHash<QString, Table> tables;
        for (const QString &locale : locales()) {
            Table table = readTable(locale);
            if (!table.isEmpty())
                tables.emplace(locale, std::move(table));
        }
        return tables;
    }());
    return messages;
}

Messages Messages::reachableFrom(const QString &localeName)
{
    const QString language = languageOf(localeName);
    QHash<QString, Table> tables;
    for (const QString &locale : locales()) {
        // English is let through for every locale because lookup() ends there. "de_AT" reads de_DE
        // and en_US; "zh_CN" reads zh_CN, zh_TW and en_US.
        if (locale != u"en_US" && languageOf(locale) != language)
            continue;
        Table table = readTable(locale);
        if (!table.isEmpty())
            tables.emplace(locale, std::move(table));
    }
    return Messages(std::move(tables));
}

Messages::Messages(QHash<QString, Table> tables)
    : m_tables(std::move(tables))
{
    // Walks the fixed list, not the hash, whose order is unspecified. A later insert replaces an
    // earlier one: with both Chinese tables present, "zh" ends at zh_TW.
    for (const QString &locale : locales())
        if (m_tables.contains(locale))
            m_localeOfLanguage.insert(languageOf(locale), locale);
}

QString Messages::lookup(const QString &localeName, const QString &key) const
{
    // Without a locale not even English is tried.
    if (localeName.isEmpty())
        return key;
    const auto exact = m_tables.constFind(localeName);
    if (exact != m_tables.cend() && exact->contains(key))
        return exact->value(key);
    // Reached when the locale has no table or its table lacks the key: "zh_HK" gets its text from
    // zh_TW.
    const QString sameLanguage = m_localeOfLanguage.value(languageOf(localeName));
    if (!sameLanguage.isEmpty() && m_tables.value(sameLanguage).contains(key))
        return m_tables.value(sameLanguage).value(key);
    const Table &fallback = m_tables.value(QStringLiteral("en_US"));
    return fallback.value(key, key);
}

bool Messages::holds(const QString &key) const
{
    return std::any_of(m_tables.cbegin(), m_tables.cend(), [&key](const Table &table) { return table.contains(key); });
}

void CatalogueTranslator::setLocaleName(const QString &localeName)
{
    // Read before taking the lock: reading may ask Qt for a text of its own, which asks here.
    auto messages = std::make_shared<const Messages>(Messages::reachableFrom(localeName));
    // Name and tables change under one lock, so translate() cannot pair a locale with the tables
    // of another.
    const QMutexLocker lock(&m_mutex);
    m_localeName = localeName;
    m_messages = std::move(messages);
}

QString CatalogueTranslator::localeName() const
{
    const QMutexLocker lock(&m_mutex);
    return m_localeName;
}

QString CatalogueTranslator::translate(const char *context, const char *sourceText, const char *, int) const
{
    // Qt asks for its own texts too; those are not ours.
    const bool qtContext = context && context[0] == 'Q' && context[1] >= 'A' && context[1] <= 'Z';
    // "QFileDialog" counts as Qt's, "Quick" does not, as its second letter is small. The null
    // string returned lets Qt go on to its other translators or the source text.
    if (qtContext || !sourceText)
        return {};
    std::shared_ptr<const Messages> messages;
    QString localeName;
    {
        // The copied pointer keeps these tables alive through the lookup, even if another thread
        // sets a new locale meanwhile.
        const QMutexLocker lock(&m_mutex);
        messages = m_messages;
        localeName = m_localeName;
    }
    // No locale has been set yet.
    if (!messages)
        return {};
    const QString key = QString::fromUtf8(sourceText);
    // A key no table of the locale holds is shown as it is: Qt does that when we answer nothing.
    return messages->holds(key) ? messages->lookup(localeName, key) : QString();
}

QString translated(const QString &key)
{
    const QByteArray utf8 = key.toUtf8();
    // The context must not begin with Q and a capital, or translate() would take the key for one
    // of Qt's.
    return QCoreApplication::translate("Velmora", utf8.constData());
}

QString translated(const QString &key, const QString &detail)
{
    const QString text = translated(key);
    // arg() on a text without a place marker would log a warning.
    return text.contains(QStringLiteral("%1")) ? text.arg(detail) : text;
}

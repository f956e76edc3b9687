/*
 * Parses the stored array once into the list the page shows; open() looks entries up by their
 * position in that same list.
 */
#include "website_logic.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "external_links.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"

WebsiteLogic::WebsiteLogic(QObject *parent)
    : Controller(parent)
{
}

QVariantList WebsiteLogic::entriesOf(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8());
    return json.isArray() ? json.array().toVariantList() : QVariantList();
}

void WebsiteLogic::onReady()
{
    const QVariantList entries = entriesOf(PreferenceStore::instance()->readText(PrefKey::websiteKey));
    // With nothing stored, or text that is not an array, the list stays as it is and no signal
    // goes out.
    if (entries.isEmpty())
        return;
    m_websites += entries;
    emit websitesChanged();
}

void WebsiteLogic::open(int index)
{
    if (index < 0 || index >= m_websites.size())
        return;
    ExternalLinks::open(m_websites.at(index).toMap().value(QStringLiteral("url")).toString());
}

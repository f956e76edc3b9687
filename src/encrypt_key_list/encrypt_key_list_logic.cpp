/*
 * Keeps a copy of the stored key list and acts on single rows by index. refreshKeys() replaces the
 * copy from the preference store, when the page is ready and again when a caller asks for it after
 * a write. Rows stay entry texts and are parsed through KeyEntry only when a remark or a key is
 * needed.
 */
#include "encrypt_key_list_logic.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include "key_entry.h"
#include "messages.h"
#include "page_stack.h"
#include "snackbar_util.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"

EncryptKeyListLogic::EncryptKeyListLogic(QObject *parent)
    : Controller(parent)
{
}

void EncryptKeyListLogic::onReady()
{
    refreshKeys();
}

QCoro::Task<> EncryptKeyListLogic::refreshKeys()
{
    auto *store = PreferenceStore::instance();
    if (!store->isOpen()) {
        // This controller may be destroyed while the store opens; members are touched afterwards
        // only if it still exists.
        QPointer<EncryptKeyListLogic> self(this);
        QCoro::Task<> opening = store->open();
        co_await std::move(opening);
        if (!self)
            co_return;
    }
    m_keyList = store->readList(PrefKey::aesKeyList);
    emit keyListChanged();
}

void EncryptKeyListLogic::createNewKey()
{
    PageStack::instance()->push(QStringLiteral("EncryptEditKeyPage"));
}

QString EncryptKeyListLogic::remarkOf(const QString &entryText) const
{
    return KeyEntry::fromText(entryText).remark;
}

QString EncryptKeyListLogic::keyAt(int index) const
{
    if (index < 0 || index >= m_keyList.size())
        return {};
    return KeyEntry::fromText(m_keyList.at(index)).key;
}

void EncryptKeyListLogic::copyKey(int index)
{
    // keyAt would give an empty text for a bad index; stopping here keeps that from overwriting
    // the clipboard.
    if (index < 0 || index >= m_keyList.size())
        return;
    QGuiApplication::clipboard()->setText(keyAt(index));
    showSuccess(translated(QStringLiteral("copy_key_success")));
}

void EncryptKeyListLogic::openKey(int index)
{
    if (index < 0 || index >= m_keyList.size())
        return;
    PageStack::instance()->push(QStringLiteral("EncryptPage"), keyAt(index));
}

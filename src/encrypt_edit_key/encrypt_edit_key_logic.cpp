/*
 * Edits a remark and a key, checks the key against the chosen length, and appends the pair to the
 * stored list. save() does the check and starts store(), a coroutine that opens the preference
 * store if needed, writes the list, lets the list controller reload it and then closes the page.
 * This controller may be destroyed during either wait, so store() tests a guarded pointer before
 * it touches members again.
 */
#include "encrypt_edit_key_logic.h"

#include <QColor>

#include "controller_registry.h"
#include "encrypt_key_list_logic.h"
#include "encrypt_util.h"
#include "key_entry.h"
#include "messages.h"
#include "page_stack.h"
#include "snackbar_util.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"

namespace {
const QList<int> offeredLengths{16, 24, 32};
}

// The list controller is looked up once, here. The QPointer turns null if that controller is
// destroyed, and store() then skips the refresh.
EncryptEditKeyLogic::EncryptEditKeyLogic(QObject *parent)
    : Controller(parent)
    , m_keyList(ControllerRegistry::instance()->find<EncryptKeyListLogic>())
{
}

void EncryptEditKeyLogic::setRemarkText(const QString &text)
{
    const QString kept = text.left(remarkLimit);
    if (kept == m_remarkText)
        return;
    m_remarkText = kept;
    emit remarkTextChanged();
}

void EncryptEditKeyLogic::setKeyText(const QString &text)
{
    if (text == m_keyText)
        return;
    m_keyText = text;
    emit keyTextChanged();
}

QVariantList EncryptEditKeyLogic::keyLengths() const
{
    QVariantList lengths;
    for (const int length : offeredLengths)
        lengths.append(length);
    return lengths;
}

QString EncryptEditKeyLogic::getDropDownMenuItem(int length) const
{
    return QString::number(length);
}

QVariantMap EncryptEditKeyLogic::getDslDecoration() const
{
    return {{QStringLiteral("borderColor"), QColor::fromRgbF(0, 0, 0, 0.12)}, {QStringLiteral("borderWidth"), 1}};
}

void EncryptEditKeyLogic::chooseLength(int length)
{
    if (!offeredLengths.contains(length))
        return;
    // Emptied before the comparison, so choosing the current length again also clears the key.
    setKeyText(QString());
    if (length == m_keyLength)
        return;
    m_keyLength = length;
    emit keyLengthChanged();
}

void EncryptEditKeyLogic::randomKey()
{
    setKeyText(EncryptUtils::generateRandomString(m_keyLength));
}

bool EncryptEditKeyLogic::fitsLength(const QString &key, int length)
{
    // Both counts are needed: sixteen "é" are 16 characters but 32 bytes in UTF-8, so they fit
    // neither length 16 nor length 32.
    return key.size() == length && key.toUtf8().size() == length;
}

void EncryptEditKeyLogic::save()
{
    if (m_saving)
        return;
    if (!fitsLength(m_keyText, m_keyLength)) {
        showSuccess(translated(QStringLiteral("input_correct_key")));
        return;
    }
    store(KeyEntry{m_remarkText, m_keyText}.toText());
}

// The text is taken by value so that the coroutine owns a copy; the temporary passed by save() is
// gone once store() first suspends.
QCoro::Task<> EncryptEditKeyLogic::store(QString entryText)
{
    // Set before the first wait, so that another save() during it returns at once and the entry is
    // not appended twice.
    m_saving = true;
    QPointer<EncryptEditKeyLogic> self(this);
    auto *preferences = PreferenceStore::instance();
    if (!preferences->isOpen()) {
        QCoro::Task<> opening = preferences->open();
        co_await std::move(opening);
        if (!self)
            co_return;
    }
    // The list is read after the wait, and there is no suspension between reading and writing, so
    // other work on this thread cannot change it in between.
    QStringList entries = preferences->readList(PrefKey::aesKeyList);
    entries.append(entryText);
    preferences->writeList(PrefKey::aesKeyList, entries);
    if (m_keyList) {
        QCoro::Task<> refreshing = m_keyList->refreshKeys();
        co_await std::move(refreshing);
        if (!self)
            co_return;
    }
    m_saving = false;
    emit saved();
    PageStack::instance()->close(QStringLiteral("EncryptEditKeyPage"));
}

void EncryptEditKeyLogic::discard()
{
    setRemarkText(QString());
    setKeyText(QString());
    PageStack::instance()->close(QStringLiteral("EncryptEditKeyPage"));
}

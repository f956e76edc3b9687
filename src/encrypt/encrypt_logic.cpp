/*
 * Takes the key from the page's argument, holds an input text of limited length, and passes the
 * encrypted or decrypted text to the result page as its argument. Both operations ask readyToRun
 * first. A refused run shows a notice and leaves the input as it was.
 */
#include "encrypt_logic.h"

#include <QClipboard>
#include <QGuiApplication>

#include "encrypt_util.h"
#include "page_stack.h"
#include "snackbar_util.h"

namespace {
const QString resultPage = QStringLiteral("EncryptResultPage");
}

EncryptLogic::EncryptLogic(QObject *parent)
    : Controller(parent)
{
}

void EncryptLogic::onReady()
{
    m_aesKey = argument().toString();
    emit aesKeyChanged();
}

void EncryptLogic::setInputText(const QString &text)
{
    // Cut before comparing, so a longer text with the same first 9999 UTF-16 units emits no
    // change.
    const QString kept = text.left(maxInput);
    if (kept == m_inputText)
        return;
    m_inputText = kept;
    emit inputTextChanged();
}

bool EncryptLogic::readyToRun() const
{
    if (m_inputText.isEmpty()) {
        showSuccess(QStringLiteral("Empty"));
        return false;
    }
    if (m_aesKey.isEmpty()) {
        showSuccess(QStringLiteral("Key Empty"));
        return false;
    }
    return true;
}

void EncryptLogic::encryptData()
{
    if (!readyToRun())
        return;
    const EncryptUtils::BytesOutcome outcome = EncryptUtils::encryptBytes(m_inputText.toUtf8(), m_aesKey.toUtf8());
    // The push is tried only after a successful encryption, and one notice covers both failures.
    // Base64 is plain ASCII, so fromLatin1 loses nothing.
    if (!outcome.ok() || !PageStack::instance()->push(resultPage, QString::fromLatin1(outcome.bytes.toBase64())))
        showSuccess(QStringLiteral("加密错误,请重试"));
}

void EncryptLogic::decryptData()
{
    if (!readyToRun())
        return;
    if (!PageStack::instance()->push(resultPage, EncryptUtils::aesDecrypt(m_inputText, m_aesKey)))
        showSuccess(QStringLiteral("解密错误,请重试"));
}

void EncryptLogic::paste()
{
    setInputText(QGuiApplication::clipboard()->text());
}

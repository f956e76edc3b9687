/*
 * Keeps the page's argument as text once the page is ready, and copies it to the clipboard on
 * request with a notice.
 */
#include "encrypt_result_logic.h"

#include <QClipboard>
#include <QGuiApplication>

#include "messages.h"
#include "snackbar_util.h"

EncryptResultLogic::EncryptResultLogic(QObject *parent)
    : Controller(parent)
{
}

void EncryptResultLogic::onReady()
{
    m_resultText = argument().toString();
    emit resultTextChanged();
}

void EncryptResultLogic::copy()
{
    QGuiApplication::clipboard()->setText(m_resultText);
    showSuccess(translated(QStringLiteral("copy_success")));
}

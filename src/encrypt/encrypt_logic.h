#pragma once
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "controller.h"

// The encrypted chat: a message typed or pasted into the input, encrypted or decrypted
// with the key the page was opened with (its argument), shown on the result page.
class EncryptLogic : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString aesKey READ aesKey NOTIFY aesKeyChanged)
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(int inputLimit READ inputLimit CONSTANT)

public:
    explicit EncryptLogic(QObject *parent = nullptr);

    static constexpr int maxInput = 9999;

    QString aesKey() const { return m_aesKey; }
    QString inputText() const { return m_inputText; }
    void setInputText(const QString &text);
    int inputLimit() const { return maxInput; }

    // Encrypts the input; a key the cipher cannot use opens no result page (the message
    // would be shown, and sent, in the clear).
    Q_INVOKABLE void encryptData();
    // Decrypts the input; what is not ciphertext under the key is shown unchanged.
    Q_INVOKABLE void decryptData();
    // Replaces the input with the clipboard's text (empty when it holds none).
    Q_INVOKABLE void paste();

signals:
    void aesKeyChanged();
    void inputTextChanged();

protected:
    void onReady() override;

private:
    // The checks both operations share; false (with a notice) when there is nothing to do.
    bool readyToRun() const;

    QString m_aesKey;
    QString m_inputText;
};

#pragma once
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "controller.h"

// The result of one encryption or decryption (the page's argument), copied on request.
class EncryptResultLogic : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString resultText READ resultText NOTIFY resultTextChanged)

public:
    explicit EncryptResultLogic(QObject *parent = nullptr);

    QString resultText() const { return m_resultText; }

    // Puts the result on the clipboard.
    Q_INVOKABLE void copy();

signals:
    void resultTextChanged();

protected:
    void onReady() override;

private:
    QString m_resultText;
};

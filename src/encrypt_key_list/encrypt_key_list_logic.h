#pragma once
#include <QCoroTask>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "controller.h"

// The key list: the named chat keys the user keeps (the sealed preference "aesKeyList",
// one compact JSON entry text per key, in the order saved). A row copies its key or opens
// the encrypted chat with it; the add action opens the key editor.
class EncryptKeyListLogic : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    // The stored entry texts, as stored.
    Q_PROPERTY(QStringList keyList READ keyList NOTIFY keyListChanged)

public:
    explicit EncryptKeyListLogic(QObject *parent = nullptr);

    QStringList keyList() const { return m_keyList; }

    // Reads the stored list again (the empty list when nothing is stored).
    QCoro::Task<> refreshKeys();
    Q_INVOKABLE void createNewKey();
    // The remark a row shows, from its entry text.
    Q_INVOKABLE QString remarkOf(const QString &entryText) const;
    // Puts the row's key on the clipboard.
    Q_INVOKABLE void copyKey(int index);
    // Opens the encrypted chat page with the row's key.
    Q_INVOKABLE void openKey(int index);

signals:
    void keyListChanged();

protected:
    void onReady() override;

private:
    QString keyAt(int index) const;

    QStringList m_keyList;
};

#pragma once
#include <QCoroTask>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "controller.h"

class EncryptKeyListLogic;

// The key editor: a remark, a key length (16, 24 or 32) and a key of that length, typed
// or generated. Save appends a new entry to the stored key list and goes back to the list;
// the editor never changes a stored entry.
class EncryptEditKeyLogic : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString remarkText READ remarkText WRITE setRemarkText NOTIFY remarkTextChanged)
    Q_PROPERTY(QString keyText READ keyText WRITE setKeyText NOTIFY keyTextChanged)
    Q_PROPERTY(QVariantList keyLengths READ keyLengths CONSTANT)
    Q_PROPERTY(int keyLength READ keyLength NOTIFY keyLengthChanged)

public:
    explicit EncryptEditKeyLogic(QObject *parent = nullptr);

    static constexpr int remarkLimit = 50;

    QString remarkText() const { return m_remarkText; }
    void setRemarkText(const QString &text);
    QString keyText() const { return m_keyText; }
    void setKeyText(const QString &text);
    QVariantList keyLengths() const;
    int keyLength() const { return m_keyLength; }

    // The picker's text for one length.
    Q_INVOKABLE QString getDropDownMenuItem(int length) const;
    // The look of the picker's focused item: a thin top and bottom border, nothing else.
    Q_INVOKABLE QVariantMap getDslDecoration() const;
    // Picks a length; the key typed so far is emptied.
    Q_INVOKABLE void chooseLength(int length);
    // Replaces the key with a random one of the chosen length.
    Q_INVOKABLE void randomKey();
    // Stores the entry and goes back to the list, or says why the key is refused.
    Q_INVOKABLE void save();
    // The delete action: drops what was typed and leaves the editor without storing.
    Q_INVOKABLE void discard();

    // Whether a key text is usable with the chosen length: as many characters as the
    // length and, for the cipher, as many UTF-8 bytes.
    static bool fitsLength(const QString &key, int length);

signals:
    void remarkTextChanged();
    void keyTextChanged();
    void keyLengthChanged();
    // The entry is stored and the list refreshed.
    void saved();

private:
    QCoro::Task<> store(QString entryText);

    QString m_remarkText;
    QString m_keyText;
    int m_keyLength = 16;
    bool m_saving = false;
    QPointer<EncryptKeyListLogic> m_keyList;
};

#pragma once
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "controller.h"

// The website directory's controller: the recommended sites that the remote
// configuration stored, read once when the page is ready, and opening one of them.
class WebsiteLogic : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    // Each entry as the document gives it: an object with "name", "desc" and "url".
    Q_PROPERTY(QVariantList websites READ websites NOTIFY websitesChanged)

public:
    explicit WebsiteLogic(QObject *parent = nullptr);

    QVariantList websites() const { return m_websites; }

    // The elements of a JSON array text, in order; anything else gives no entries.
    static QVariantList entriesOf(const QString &text);

    // Opens the entry's "url" in the system browser (http and https only).
    Q_INVOKABLE void open(int index);

signals:
    void websitesChanged();

protected:
    void onReady() override;

private:
    QVariantList m_websites;
};

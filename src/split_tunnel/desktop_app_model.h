#pragma once
#include <QAbstractListModel>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include "desktop_apps.h"

// The rows of the split-tunnel page: the installed apps that match the search, the chosen
// ones first, then by name. The order is made when the apps arrive and when the search
// changes, not when a row is ticked: a row does not jump away from the pointer that ticked
// it, and the chosen apps are on top again the next time the page opens.
class DesktopAppModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { idRole = Qt::UserRole + 1, nameRole, iconRole, chosenRole };

    explicit DesktopAppModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setApps(const QList<DesktopApp> &apps);
    void setQuery(const QString &query);
    // The ticks follow the choice at once; the order only at the next arrangement.
    void setChosen(const QStringList &chosen);
    // The ids as the rows show them, for tests and the screen reader's order.
    Q_INVOKABLE QStringList shownIds() const;

signals:
    void countChanged();

private:
    void arrange();

    QList<DesktopApp> m_apps;  // every shown app, by name
    QList<DesktopApp> m_rows;
    QSet<QString> m_chosen;
    QString m_query;
};

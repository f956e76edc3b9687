/*
 * Keeps the full app list and, apart from it, the rows that match the search. New apps or a new
 * query rebuild the rows within a model reset, while a changed choice only refreshes the ticks in
 * place.
 */
#include "desktop_app_model.h"

#include <QUrl>
#include <algorithm>

DesktopAppModel::DesktopAppModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int DesktopAppModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invalid root index has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DesktopAppModel::data(const QModelIndex &index, int role) const
{
    // Also refuses rows out of range and other models' indexes, so at() below stays within m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DesktopApp &app = m_rows.at(index.row());
    switch (role) {
    case idRole:
        return app.id;
    case nameRole:
    case Qt::DisplayRole:
        return app.name;
    case iconRole:
        // The icon provider's address; the name is a path or a theme name, so it is encoded.
        return app.icon.isEmpty()
            ? QString()
            : QStringLiteral("image://appicon/") + QString::fromLatin1(QUrl::toPercentEncoding(app.icon));
    case chosenRole:
        return m_chosen.contains(app.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> DesktopAppModel::roleNames() const
{
    return {{idRole, "appId"}, {nameRole, "name"}, {iconRole, "iconSource"}, {chosenRole, "chosen"}};
}

void DesktopAppModel::setApps(const QList<DesktopApp> &apps)
{
    m_apps = apps;
    arrange();
}

void DesktopAppModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    arrange();
}

void DesktopAppModel::setChosen(const QStringList &chosen)
{
    // Compared as sets, so order and duplicates do not matter: b, a, a after a, b is no change.
    const QSet<QString> now(chosen.begin(), chosen.end());
    if (now == m_chosen)
        return;
    m_chosen = now;
    // With no rows the last index would be row -1, so nothing is emitted.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {chosenRole});
}

QStringList DesktopAppModel::shownIds() const
{
    QStringList ids;
    for (const DesktopApp &app : m_rows)
        ids << app.id;
    return ids;
}

// With Ark, Gimp and Vim matching and Vim chosen, the rows become Vim, Ark, Gimp.
void DesktopAppModel::arrange()
{
    beginResetModel();
    m_rows.clear();
    for (const DesktopApp &app : std::as_const(m_apps))
        if (DesktopApps::matches(app, m_query))
            m_rows << app;
    // m_apps is by name already: a stable partition keeps that order within both parts.
    std::stable_partition(m_rows.begin(), m_rows.end(),
                          [this](const DesktopApp &app) { return m_chosen.contains(app.id); });
    endResetModel();
    // Sent after every rebuild, even when the number of rows is the same.
    emit countChanged();
}

#pragma once
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

// The names the program's QML files read from one of its singletons: "background" for
// `Theme.background`, "pageMargin" for `Sizes.pageMargin`. A name the singleton lacks
// would silently draw nothing, so the tests of the singletons check every one.
inline QSet<QString> namesReadFrom(const QString &singleton)
{
    QSet<QString> names;
    const QRegularExpression reference(QStringLiteral("\\b%1\\.([a-zA-Z]+)").arg(singleton));
    QDirIterator files(QStringLiteral(":/Velmora"), {QStringLiteral("*.qml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const auto &match : reference.globalMatch(QString::fromUtf8(file.readAll())))
            names.insert(match.captured(1));
    }
    return names;
}

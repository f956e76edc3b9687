#pragma once
#include <QCoroTask>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include "storage/preference_store.h"

// Opens a store on the given file and waits until it is open.
inline void openAndWait(PreferenceStore &store)
{
    QCoro::waitFor(store.open());
}

// Every byte of every file in the folder, to look for a value in the clear.
inline QByteArray allBytesUnder(const QString &folder)
{
    QByteArray bytes;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    return bytes;
}

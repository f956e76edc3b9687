#pragma once
#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QString>
#include <optional>

// The preference store's file, {"format":1,"values":{…},"sealed":{…}}, read and written
// without touching the disk. Values are texts or lists of texts; credentials go to
// "sealed", each sealed under the key with its name bound in. Without a key (no keystore)
// credentials are not written at all, and sealed values read from the file are kept as
// they were, to be written back unchanged.
namespace PreferenceFile {

struct Contents {
    QHash<QString, QJsonValue> values;          // every value that could be read, credentials opened
    QHash<QString, QJsonValue> unopenedSealed;  // sealed values kept as found (no key)

    bool operator==(const Contents &other) const = default;
};

struct Reading {
    std::optional<Contents> contents;
    QString problem;  // why the file cannot be used; empty when it can
};

Reading read(const QByteArray &bytes, const QByteArray &sealKey);
QByteArray write(const Contents &contents, const QByteArray &sealKey);

}  // namespace PreferenceFile

#pragma once
#include <QByteArray>
#include <QString>

// What the operators' tool checks before it encrypts a remote-configuration document: a
// JSON object whose "versionCode", "versionName", "wg", "notifications" and "website" are
// texts, "website" holding a JSON array of objects with the texts "name", "desc", "url".
namespace ConfigurationDocument {

// Why the document would not be usable, or an empty text when it is.
QString problem(const QByteArray &document);

}  // namespace ConfigurationDocument

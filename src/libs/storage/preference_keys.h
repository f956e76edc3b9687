#pragma once
#include <QString>

// Every key the program keeps in its preference store; no other key is read or written.
namespace PrefKey {
inline const QString token = QStringLiteral("token");                      // text, credential
inline const QString username = QStringLiteral("username");                // text
inline const QString currentNode = QStringLiteral("currentNode");          // text
inline const QString configKey = QStringLiteral("configKey");              // text, credential
inline const QString notificationKey = QStringLiteral("notificationKey");  // text
inline const QString websiteKey = QStringLiteral("websiteKey");            // text
// The highest sequence number of a remote configuration taken; an older one is refused.
inline const QString configSequence = QStringLiteral("configSequence");                // text (a number)
inline const QString serverList = QStringLiteral("serverList");                        // list of texts
inline const QString emailUsername = QStringLiteral("emailUsername");                  // text
inline const QString emailSuffix = QStringLiteral("emailSuffix");                      // text
inline const QString aesKeyList = QStringLiteral("aesKeyList");                        // list of texts, credential
inline const QString allowLocalNetwork = QStringLiteral("allowLocalNetwork");          // "true" / "false"
inline const QString blockWithoutTunnel = QStringLiteral("blockWithoutTunnel");        // "true" / "false"
inline const QString switchServersWhenLost = QStringLiteral("switchServersWhenLost");  // "true" / "false"
inline const QString desktopNotifications = QStringLiteral("desktopNotifications");    // "true" / "false"
inline const QString ownServers = QStringLiteral("ownServers");  // list of texts (JSON objects), credential
// The split tunnel: "off", "exclude" or "only", and the chosen desktop ids.
inline const QString splitTunnelMode = QStringLiteral("splitTunnelMode");  // text
inline const QString splitTunnelApps = QStringLiteral("splitTunnelApps");  // list of texts

// Credentials never reach the disk in the clear: the store seals them.
inline bool isCredential(const QString &key)
{
    // The user's own servers: each configuration holds its private key.
    return key == token || key == configKey || key == aesKeyList || key == ownServers;
}
}  // namespace PrefKey

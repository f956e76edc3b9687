#pragma once

#include "wg_quick_config.h"

#include <QHash>
#include <QString>
#include <optional>

// Speaks WireGuard's cross-platform userspace API (the text protocol behind
// /var/run/wireguard/<ifname>.sock) so no `wg` binary is needed at run time.
class UapiClient
{
public:
    explicit UapiClient(QString interfaceName);

    static QString socketPathFor(const QString &interfaceName);
    QString socketPath() const { return socketPathFor(m_interfaceName); }

    // Sends the whole device configuration, replacing any previous peers. Endpoint host
    // names must already be resolved into resolvedEndpoints (one per peer, "" for none).
    // Returns an error text, or an empty string on success.
    QString configure(const WgQuickConfig &config, const QStringList &resolvedEndpoints, quint32 fwmark);

    // Newest handshake time over all peers (seconds since the epoch, 0 = never), or nullopt
    // when the device cannot be asked.
    std::optional<qint64> latestHandshake();

    // Builds the "set=1" request text; exposed for tests. Keys are hex as the protocol wants.
    static QByteArray buildSetRequest(const WgQuickConfig &config, const QStringList &resolvedEndpoints,
                                      quint32 fwmark);

private:
    std::optional<QByteArray> exchange(const QByteArray &request, QString *error);

    QString m_interfaceName;
};

#pragma once

#include <QString>

// The standin-wg-peer script's WireGuard peer, for the life of this object.
class StandinPeer
{
public:
    // Creates the peer in namespace `name`, its veth end in `clientNetns`.
    StandinPeer(const QString &name, const QString &clientNetns, const QString &allowedIps);
    ~StandinPeer();
    StandinPeer(const StandinPeer &) = delete;
    StandinPeer &operator=(const StandinPeer &) = delete;

    bool isValid() const { return !m_config.isEmpty(); }
    QString clientConfig() const { return m_config; }  // wg-quick text; last line is the Endpoint
    QString error() const { return m_error; }
    QString namespaceName() const { return m_name; }

private:
    QString m_name;
    QString m_config;
    QString m_error;
};

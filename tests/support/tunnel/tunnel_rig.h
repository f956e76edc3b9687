#pragma once

#include "service_process.h"
#include "standin_peer.h"
#include "test_netns.h"
#include "verify_no_error.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The machine a tunnel test needs, built in steps so that a test can prepare things between
// them: a client network namespace, the stand-in WireGuard peer joined to it, and the real
// tunnel service running inside it. Each step returns an error text, empty on success.
// Everything goes away with the rig, the service first and the client namespace last.
class TunnelRig
{
public:
    // The service listens on `socketPath` when given, else in a folder of the rig's own.
    explicit TunnelRig(QString socketPath = {});
    ~TunnelRig();
    TunnelRig(const TunnelRig &) = delete;
    TunnelRig &operator=(const TunnelRig &) = delete;

    // The client namespace, named `prefix`-<pid>.
    QString createClient(const QString &prefix);
    // The stand-in peer in its own namespace (`prefix`-<pid>), its veth end in the client's;
    // the client configuration it prints routes `allowedIps` into the tunnel.
    QString addPeer(const QString &prefix, const QString &allowedIps);
    // Starts the service for these users, inside the client namespace when there is one.
    // Starting it again after it stopped is a restart: the same socket, the same state
    // folder, and its log goes on after the earlier run's.
    QString startService(const QStringList &allowedUids, const QStringList &extraArguments = {});
    // The service's program for the next start: a package's, unpacked (the build's by default).
    void setServiceProgram(const QString &program) { m_serviceProgram = program; }
    // Stops the service as systemd would, if one runs, and forgets it: the next start is
    // a fresh install with a new state folder and a new log.
    void removeService();

    bool hasClient() const { return m_client && m_client->isValid(); }
    const TestNetns &client() const { return *m_client; }
    const StandinPeer &peer() const { return *m_peer; }
    ServiceProcess &service() { return *m_service; }
    bool hasService() const { return m_service != nullptr; }
    QString socketPath() const { return m_socketPath; }
    // The peer's address and port, as the client configuration's Endpoint line gives it.
    QString peerEndpoint() const;

private:
    QTemporaryDir m_folder;
    QString m_socketPath;
    QString m_serviceProgram;
    std::unique_ptr<TestNetns> m_client;
    std::unique_ptr<StandinPeer> m_peer;
    std::unique_ptr<ServiceProcess> m_service;
};

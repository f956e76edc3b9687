#pragma once

#include "https_test_server.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// The provider the guest's program is given: an operator profile naming four mirrors on
// one HTTPS server, which serves the remote configuration (the stand-in peer's client
// configuration, signed with a key made for this run) and its signature, and the probe's
// pool. The server listens in the peer's namespace on an address the stand-ins' certificate
// names, and lives in the test's process. The programs that make the document are this
// build's (velmora-standins, velmora-config).
class LabProvider
{
public:
    LabProvider() = default;
    ~LabProvider();
    // An error text, empty on success.
    QString start(const QString &netns, const QString &address, const QString &clientConfig,
                  const QStringList &probePool);

    // profile.json and probe-pool, as velmora-config install-profile wrote them.
    QString profileFolder() const { return m_folder.filePath(QStringLiteral("profile")); }
    // The stand-ins' CA, which the program in the guest trusts (VELMORA_CA_FILE).
    QString caFile() const;
    // How often a mirror was asked for the configuration.
    int documentRequests() const;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<HttpsTestServer> m_server;
};

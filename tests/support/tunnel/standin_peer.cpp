/*
 * Runs one script with "up" to build the peer and with "down" to remove it. The script's standard
 * output becomes the configuration, and its standard error becomes the error text when it fails or
 * exceeds a minute.
 */
#include "standin_peer.h"

#include <QProcess>

StandinPeer::StandinPeer(const QString &name, const QString &clientNetns, const QString &allowedIps)
    : m_name(name)
{
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("STANDIN_ALLOWED_IPS"), allowedIps);
    script.setProcessEnvironment(env);
    script.start(QStringLiteral(VELMORA_STANDIN_PEER_SCRIPT), {QStringLiteral("up"), name, clientNetns});
    script.waitForFinished(60000);
    if (script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0)
        m_config = QString::fromLocal8Bit(script.readAllStandardOutput()).trimmed();
    else
        m_error = QString::fromLocal8Bit(script.readAllStandardError());
}

// Runs "down" even after a failed "up", which may have left part of the peer behind.
StandinPeer::~StandinPeer()
{
    QProcess::execute(QStringLiteral(VELMORA_STANDIN_PEER_SCRIPT), {QStringLiteral("down"), m_name});
}

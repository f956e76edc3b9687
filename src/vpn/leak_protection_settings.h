#pragma once
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class TunnelBackend;

// The two leak-protection switches of the settings page. The tunnel service enforces them
// (and keeps them across its restarts); the program keeps the user's choice in its
// preference store and hands it to the service on every connection to it, so a reinstalled
// or restarted service learns it again. A change another program made at the service (the
// firewall is the machine's, not the user's) is followed and kept as the choice.
class LeakProtectionSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the VPN connection")
    // "Allow local network": printers and file shares stay reachable while the tunnel is wanted.
    Q_PROPERTY(bool allowLocalNetwork READ allowLocalNetwork WRITE setAllowLocalNetwork NOTIFY changed)
    // "Block connections without VPN": after a disconnect, everything but loopback stays blocked.
    Q_PROPERTY(bool blockWithoutTunnel READ blockWithoutTunnel WRITE setBlockWithoutTunnel NOTIFY changed)

public:
    explicit LeakProtectionSettings(TunnelBackend *tunnel, QObject *parent = nullptr);

    bool allowLocalNetwork() const { return m_allowLocalNetwork; }
    bool blockWithoutTunnel() const { return m_blockWithoutTunnel; }
    void setAllowLocalNetwork(bool allow);
    void setBlockWithoutTunnel(bool block);

    // Reads the stored choice (the store must be open) and from then on keeps the service told.
    void load();
    // Only reads the stored choice, for a short run that tells the service itself (what the
    // service tells of its switches is followed all the same).
    void readStored();
    // Asks the service which switches it enforces now and follows them, for a short run whose
    // stored choice may be stale (another member changed one since); the stored choice stays
    // when the service cannot be asked.
    QCoro::Task<> readService();
    // Sets both switches, keeps them and tells the service, waiting for it to take them;
    // throws TunnelError when it does not (the choice is kept all the same, as on the page).
    QCoro::Task<> choose(bool allowLocalNetwork, bool blockWithoutTunnel);

signals:
    void changed();

private:
    void store();
    void remember();
    QCoro::Task<> tellService();
    // Tells the service, counting the request as this program's own until it is answered.
    QCoro::Task<> ask(bool allowLocalNetwork, bool blockWithoutTunnel);
    void follow(bool allowLocalNetwork, bool blockWithoutTunnel);

    QPointer<TunnelBackend> m_tunnel;
    bool m_allowLocalNetwork = true;
    bool m_blockWithoutTunnel = false;
    bool m_loaded = false;
    int m_telling = 0;  // own requests not yet answered: their echo is no one else's change
};

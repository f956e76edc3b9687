#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include "tunnel_stage.h"

class VpnConnection;

// What the tray icon shows and what its menu does, apart from the icon itself (which needs a
// desktop with a tray), so tests drive the same operations a user reaches from the tray.
// Its connection action is the VPN page's connect button: the same operation on the same
// VPN connection, with the chosen server.
class TrayModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY changed)
    Q_PROPERTY(QString iconSource READ iconSource NOTIFY changed)
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY changed)
    Q_PROPERTY(QString connectionActionText READ connectionActionText NOTIFY changed)
    Q_PROPERTY(QString showWindowText READ showWindowText NOTIFY changed)
    Q_PROPERTY(QString quitText READ quitText NOTIFY changed)
    Q_PROPERTY(bool hidesOnClose READ hidesOnClose WRITE setHidesOnClose NOTIFY hidesOnCloseChanged)

public:
    enum class State { disconnected, connecting, connected };
    Q_ENUM(State)

    TrayModel(VpnConnection *vpn, QWindow *window, QObject *parent);

    State state() const { return m_state; }
    QString iconSource() const;
    QString toolTip() const;
    QString connectionActionText() const;
    QString showWindowText() const;
    QString quitText() const;

    // With a tray, closing the window hides it there and the program keeps following the
    // tunnel; without one, closing quits as it always did.
    bool hidesOnClose() const { return m_hidesOnClose; }
    void setHidesOnClose(bool hides);

    static State stateOf(TunnelStage stage);

public slots:
    // Connects with the chosen server, or disconnects when connected.
    void toggleConnection();
    void showWindow();
    // Ends the program; the tunnel stays as it is (the tunnel service owns it).
    void quit();
    // The texts follow the locale.
    void retranslate();

signals:
    void changed();
    void hidesOnCloseChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followStage();

    QPointer<VpnConnection> m_vpn;
    QPointer<QWindow> m_window;
    State m_state = State::disconnected;
    bool m_hidesOnClose = false;
};

#pragma once
#include <QCoroTask>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "controller.h"
#include "desktop_app_model.h"

class LeakProtectionSettings;
class SplitTunnelSettings;

// The split-tunnel page's controller: the mode, the installed apps to choose from (read
// once the page is on screen, off the window's thread) with the search, and whether the
// page must say that excluded apps are let out while "Block connections without VPN"
// blocks. The choice itself is the VPN connection's SplitTunnelSettings, which keeps it and
// tells the service.
class SplitTunnelLogic : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    // "off", "exclude" or "only".
    Q_PROPERTY(QString mode READ mode NOTIFY choiceChanged)
    Q_PROPERTY(int chosenCount READ chosenCount NOTIFY choiceChanged)
    Q_PROPERTY(DesktopAppModel *apps READ apps CONSTANT)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    // True while the installed apps are being read.
    Q_PROPERTY(bool reading READ isReading NOTIFY readingChanged)
    // "Block connections without VPN" is on: apps outside the tunnel still get out.
    Q_PROPERTY(bool blocking READ isBlocking NOTIFY blockingChanged)
    // How many running apps follow the choice now (the service's count); -1: not known.
    Q_PROPERTY(int caught READ caught NOTIFY caughtChanged)

public:
    explicit SplitTunnelLogic(QObject *parent = nullptr);

    QString mode() const;
    int chosenCount() const;
    DesktopAppModel *apps() const { return m_model; }
    QString search() const { return m_search; }
    void setSearch(const QString &search);
    bool isReading() const { return m_reading; }
    bool isBlocking() const;
    int caught() const;

    Q_INVOKABLE void chooseMode(const QString &mode);
    Q_INVOKABLE void toggleApp(const QString &id);

signals:
    void choiceChanged();
    void searchChanged();
    void readingChanged();
    void blockingChanged();
    void caughtChanged();

protected:
    void onInit() override;
    void onReady() override;

private:
    QCoro::Task<> readApps();

    DesktopAppModel *m_model;
    QPointer<SplitTunnelSettings> m_settings;
    QPointer<LeakProtectionSettings> m_leakProtection;
    QString m_search;
    bool m_reading = true;
};

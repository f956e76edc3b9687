#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The "start at login" setting: an XDG autostart entry in the user's configuration folder
// ($XDG_CONFIG_HOME/autostart/velmora-vpn.desktop) that starts this program hidden in the
// tray. The entry is the setting: nothing else records it, so turning it off in the
// desktop's own settings (which marks the entry hidden) shows here as off.
class AutostartEntry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)

public:
    explicit AutostartEntry(QObject *parent = nullptr);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    static QString path();
    // The entry's text for the program at programPath.
    static QByteArray contents(const QString &programPath);
    // programPath as the Exec key of a desktop entry writes it (quoted where it must be).
    static QString execArgument(const QString &programPath);

signals:
    void enabledChanged();

private:
    static bool entryIsActive();

    bool m_enabled;
};

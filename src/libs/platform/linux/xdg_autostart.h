#pragma once
#include <QByteArray>
#include <QString>

#include "platform/start_at_login.h"

// An XDG autostart entry in the user's configuration folder
// ($XDG_CONFIG_HOME/autostart/velmora-vpn.desktop) that starts this program hidden. A
// desktop turns an entry off by marking it hidden, which reads here as off.
class XdgAutostart : public StartAtLogin
{
public:
    bool isEnabled() const override;
    void setEnabled(bool enabled) override;

    static QString path();
    // The entry's text for the program at programPath.
    static QByteArray contents(const QString &programPath);
    // programPath as the Exec key of a desktop entry writes it (quoted where it must be).
    static QString execArgument(const QString &programPath);
};

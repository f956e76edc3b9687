#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "platform/start_at_login.h"

// The settings page's "start at login" switch, over this platform's record of it
// (on Linux an XDG autostart entry, XdgAutostart).
class AutostartEntry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)

public:
    explicit AutostartEntry(QObject *parent = nullptr);
    ~AutostartEntry() override;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

signals:
    void enabledChanged();

private:
    std::unique_ptr<StartAtLogin> m_record;
    bool m_enabled;
};

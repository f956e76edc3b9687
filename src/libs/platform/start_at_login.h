#pragma once
#include <memory>

// The system's record of whether the program starts, hidden in the tray, when the user
// logs in. The record is the setting: nothing else keeps it, so a change made in the
// desktop's own settings shows here.
class StartAtLogin
{
public:
    virtual ~StartAtLogin() = default;

    // Whether the system starts the program at login, read from the system now.
    virtual bool isEnabled() const = 0;
    // Asks the system to start it at login or not; a failure is in the debug log.
    virtual void setEnabled(bool enabled) = 0;

    // This platform's record.
    static std::unique_ptr<StartAtLogin> create();
};

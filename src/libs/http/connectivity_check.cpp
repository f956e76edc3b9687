/*
 * Asks Qt for the current interfaces on every call and looks for a usable one; an empty list gives
 * false.
 */
#include "http/connectivity_check.h"

#include <QNetworkInterface>

bool anyInterfaceConnected()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    return std::any_of(interfaces.cbegin(), interfaces.cend(), [](const QNetworkInterface &i) {
        const auto flags = i.flags();
        return flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
            && !flags.testFlag(QNetworkInterface::IsLoopBack);
    });
}

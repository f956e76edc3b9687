#pragma once
#include <functional>

// Whether the machine has any network connection at all; injectable so tests can switch
// the network "off".
using ConnectivityCheck = std::function<bool()>;

// Any interface that is up, running and not loopback. QNetworkInformation is not used:
// it has no backend on machines without NetworkManager.
bool anyInterfaceConnected();

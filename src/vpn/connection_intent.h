#pragma once
#include <QString>

// What the user wants of the tunnel, as one value: the chosen server entry ("host:port#n",
// or "own:<id>" for an own server; empty when none is chosen) and whether the tunnel should
// be up. Only VpnConnection holds and changes it.
struct ConnectionIntent {
    QString server;
    bool up = false;  // asked for by a connect (or found up), ended by a disconnect
};

#pragma once
#include <QtGlobal>

// A loopback port nobody listens on, so a connection to 127.0.0.1 there is refused at
// once: a mirror that is down.
quint16 refusingLoopbackPort();

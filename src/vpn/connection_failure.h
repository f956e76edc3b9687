#pragma once
#include <QString>

#include "platform/tunnel_backend.h"

// Why a tunnel the user asked for is not up. The page shows it in the user's language
// through its catalogue key; the command line turns it into an exit code.
enum class ConnectionFailure {
    none,
    serviceMissing,  // the tunnel service is not running, not installed, or went away
    notAllowed,      // this user may not command it
    configRefused,   // it refused the configuration, or reported a failed bring-up
    noAnswer,        // the server gave no handshake within the service's bound
};

// The one table from a failure to its catalogue key ("" for none).
QString catalogueKey(ConnectionFailure failure);
// What a failed call to the service means for the user.
ConnectionFailure failureFor(TunnelError::Reason reason);

#pragma once
#include <QString>

#include "platform/tunnel_backend.h"

// Why a tunnel the user asked for is not up. The page shows it in the user's language
// through its catalogue key; the command line turns it into an exit code.
enum class ConnectionFailure {
    none,
    serviceMissing,    // the tunnel service is not running, not installed, or went away
    notAllowed,        // this user may not command it
    configRefused,     // it refused the configuration
    noAnswer,          // the server gave no handshake within the service's bound
    firewallFailed,    // the leak protection could not be set, so no tunnel was made
    wireguardMissing,  // the tunnel's device cannot be made (wireguard-go missing)
    dnsFailed,         // the tunnel's resolvers could not be set
    tunnelFailed,      // the bring-up failed for another reason the service gave
    otherVersion,      // the service is of another version than the program (an upgrade half done)
};

// The one table from a failure to its catalogue key ("" for none).
QString catalogueKey(ConnectionFailure failure);
// What a failed call to the service means for the user.
ConnectionFailure failureFor(const TunnelError &error);
// What a failure the service reported (an error event, a refused reply) means for the user.
ConnectionFailure failureFor(TunnelProtocol::ErrorCode code);

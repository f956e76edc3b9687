/*
 * Reduces the ways a tunnel can fail to one ConnectionFailure and gives each failure its message
 * key. A thrown TunnelError is sorted by its reason first; a refusal is handed to the overload
 * that sorts by the service's error code. Neither overload yields none or noAnswer.
 */
#include "connection_failure.h"

using TunnelProtocol::ErrorCode;

QString catalogueKey(ConnectionFailure failure)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a failure is added. The return after the switch covers a value outside the enum.
    switch (failure) {
    case ConnectionFailure::none:
        return {};
    case ConnectionFailure::serviceMissing:
        return QStringLiteral("tunnel_service_missing");
    case ConnectionFailure::notAllowed:
        return QStringLiteral("tunnel_not_allowed");
    case ConnectionFailure::configRefused:
        return QStringLiteral("tunnel_config_refused");
    case ConnectionFailure::noAnswer:
        return QStringLiteral("tunnel_no_answer");
    case ConnectionFailure::firewallFailed:
        return QStringLiteral("tunnel_firewall_failed");
    case ConnectionFailure::wireguardMissing:
        return QStringLiteral("tunnel_wireguard_missing");
    case ConnectionFailure::dnsFailed:
        return QStringLiteral("tunnel_dns_failed");
    case ConnectionFailure::tunnelFailed:
        return QStringLiteral("tunnel_failed");
    case ConnectionFailure::otherVersion:
        return QStringLiteral("tunnel_service_other_version");
    }
    return {};
}

ConnectionFailure failureFor(const TunnelError &error)
{
    switch (error.reason()) {
    case TunnelError::Reason::serviceMissing:
    // A connection that broke during a call is told like a service that was never there: both end
    // at tunnel_service_missing.
    case TunnelError::Reason::connectionLost:
        return ConnectionFailure::serviceMissing;
    case TunnelError::Reason::notAllowed:
        return ConnectionFailure::notAllowed;
    case TunnelError::Reason::otherVersion:
        return ConnectionFailure::otherVersion;
    case TunnelError::Reason::refused:
        // Only a refusal needs the code: refused with dnsFailed becomes
        // ConnectionFailure::dnsFailed, whose key is tunnel_dns_failed.
        return failureFor(error.code());
    }
    return ConnectionFailure::serviceMissing;
}

ConnectionFailure failureFor(ErrorCode code)
{
    switch (code) {
    case ErrorCode::invalidConfiguration:
        return ConnectionFailure::configRefused;
    case ErrorCode::firewallFailed:
        return ConnectionFailure::firewallFailed;
    case ErrorCode::wireguardMissing:
        return ConnectionFailure::wireguardMissing;
    case ErrorCode::dnsFailed:
        return ConnectionFailure::dnsFailed;
    case ErrorCode::notAllowed:
        return ConnectionFailure::notAllowed;
    // These codes have no message of their own and share the general one, as does a value outside
    // the enum.
    case ErrorCode::notConnected:
    case ErrorCode::invalidArguments:
    case ErrorCode::failed:
        return ConnectionFailure::tunnelFailed;
    }
    return ConnectionFailure::tunnelFailed;
}

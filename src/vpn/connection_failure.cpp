#include "connection_failure.h"

QString catalogueKey(ConnectionFailure failure)
{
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
    }
    return {};
}

ConnectionFailure failureFor(TunnelError::Reason reason)
{
    switch (reason) {
    case TunnelError::Reason::serviceMissing:
    case TunnelError::Reason::connectionLost:
        return ConnectionFailure::serviceMissing;
    case TunnelError::Reason::notAllowed:
        return ConnectionFailure::notAllowed;
    case TunnelError::Reason::refused:
        return ConnectionFailure::configRefused;
    }
    return ConnectionFailure::serviceMissing;
}

#include "custom_interceptor.h"

#include "loading_indicator.h"
#include "storage/preference_store.h"

CustomInterceptor::CustomInterceptor(const QString &accountHost, Hooks hooks)
    : m_accountOrigin(QStringLiteral("https://") + accountHost)
    , m_hooks(std::move(hooks))
{
}

CustomInterceptor::Hooks CustomInterceptor::defaultHooks()
{
    return {
        [] { return PreferenceStore::instance()->readText(QStringLiteral("token")); },
        [] { LoadingIndicator::instance()->show(); },
        [] { LoadingIndicator::instance()->hide(); },
    };
}

bool CustomInterceptor::isAccountHost(const QUrl &url) const
{
    // The token travels only inside TLS: the same host over plain http would carry it in
    // the clear.
    return url.scheme() == QLatin1String("https")
        && url.host().compare(m_accountOrigin.host(), Qt::CaseInsensitive) == 0
        && url.port(443) == m_accountOrigin.port(443);
}

void CustomInterceptor::onRequest(HttpRequest &request)
{
    if (m_hooks.showIndicator)
        m_hooks.showIndicator();
    // A caller's own "token" never goes out: the header is ours, and only to our host.
    request.headers.remove("token");
    if (isAccountHost(request.url)) {
        // Signed out the header still goes, with the empty text: a null value is no header.
        QByteArray token = m_hooks.token ? m_hooks.token().toUtf8() : QByteArray();
        request.headers.set("token", token.isNull() ? QByteArray("") : token);
    }
    request.headers.set("device", "Windows");
    request.headers.set("application", "VelmoraVPN");
}

void CustomInterceptor::onResponse(const HttpResponse &)
{
    if (m_hooks.hideIndicator)
        m_hooks.hideIndicator();
}

void CustomInterceptor::onError(const HttpFault &)
{
    if (m_hooks.hideIndicator)
        m_hooks.hideIndicator();
}

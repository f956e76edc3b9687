#include "external_links.h"

#include <QDesktopServices>

#include "base/debug_log.h"

namespace ExternalLinks {

bool isBrowsable(const QUrl &url)
{
    const QString scheme = url.scheme();  // QUrl gives schemes in lower case
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool open(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!isBrowsable(url)) {
        // The scheme only: the address itself may be long or hold anything.
        debugLog(
            QStringLiteral("not opened in the browser: an address with scheme \"%1\" is not an http or https address")
                .arg(url.scheme().left(32)));
        return false;
    }
    const bool opened = QDesktopServices::openUrl(url);
    if (!opened)
        debugLog(QStringLiteral("the system browser could not be started"));
    return opened;
}

}  // namespace ExternalLinks

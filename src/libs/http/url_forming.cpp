#include "http/url_forming.h"

#include "http/form_encoding.h"

#include <QRegularExpression>

namespace UrlForming {

bool isAbsolute(const QString &target)
{
    return target.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)
        || target.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
}

namespace {
// Only the path is cleaned: a "//" inside a query value (a URL parameter) is data.
QString collapseSlashes(const QString &url)
{
    static const QRegularExpression slashes(QStringLiteral("/{2,}"));
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    const qsizetype pathStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    qsizetype pathEnd = url.size();
    for (const QChar stop : {u'?', u'#'}) {
        const qsizetype at = url.indexOf(stop, pathStart);
        if (at >= 0)
            pathEnd = qMin(pathEnd, at);
    }
    QString path = url.mid(pathStart, pathEnd - pathStart);
    path.replace(slashes, QStringLiteral("/"));
    return url.left(pathStart) + path + url.mid(pathEnd);
}
}  // namespace

QUrl form(const QString &baseUrl, const QString &target, const HttpParams &query)
{
    QString url = isAbsolute(target) ? target : collapseSlashes(baseUrl + target);
    if (!query.isEmpty()) {
        url += url.contains(u'?') ? u'&' : u'?';
        url += QString::fromLatin1(FormEncoding::encodeParams(query));
    }
    // Tolerant parsing keeps the percent-encoding made above as it is.
    return QUrl(url, QUrl::TolerantMode);
}

}  // namespace UrlForming

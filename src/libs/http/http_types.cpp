/*
 * Keeps an ordered header list whose lookups and removals all compare through sameName.
 */
#include "http/http_types.h"

namespace {
bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
}  // namespace

HttpHeaders::HttpHeaders(std::initializer_list<QPair<QByteArray, QByteArray>> headers)
{
    for (const auto &[name, value] : headers)
        m_headers.append({name, value});
}

void HttpHeaders::set(const QByteArray &name, const QByteArray &value)
{
    // The new header goes to the end: setting "Accept" again in "Accept", "Host" gives "Host",
    // "Accept".
    remove(name);
    m_headers.append({name, value});
}

void HttpHeaders::remove(const QByteArray &name)
{
    m_headers.removeIf([&](const auto &header) { return sameName(header.first, name); });
}

bool HttpHeaders::contains(const QByteArray &name) const
{
    return std::any_of(m_headers.cbegin(), m_headers.cend(),
                       [&](const auto &header) { return sameName(header.first, name); });
}

QByteArray HttpHeaders::value(const QByteArray &name) const
{
    // The first match wins if the constructor was given a name twice. A missing header looks like
    // an empty one here; contains tells them apart.
    for (const auto &header : m_headers)
        if (sameName(header.first, name))
            return header.second;
    return {};
}

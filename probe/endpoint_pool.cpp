/*
 * Chooses a pool text, from the file named in the environment or the built-in one, and turns it
 * into an ordered list of unique endpoints. Lines are cut as views into that text, and
 * parseEndpoint() decides which of them count. Nothing is kept between calls.
 */
#include "endpoint_pool.h"

#include <cstdlib>
#include <fstream>
#include <set>

namespace probe {
namespace {

std::string_view trimmed(std::string_view text)
{
    // The carriage return is included so that files with Windows line ends parse alike.
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string readFilePrefix(const char *path, bool *ok)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *ok = false;
        return {};
    }
    std::string text(maxPoolFileBytes, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the end and fail flags, which is normal here; only the
    // bad flag counts as a read error.
    text.resize(static_cast<std::size_t>(file.gcount()));
    *ok = !file.bad();
    return text;
}

}  // namespace

std::vector<Endpoint> parsePool(std::string_view text)
{
    std::vector<Endpoint> pool;
    std::set<std::string> seen;
    while (!text.empty() && pool.size() < maxPoolSize) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without the npos case, end + 1 would wrap to 0 and the last line would be read again and
        // again.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        // The comment is cut before trimming, so "a:80 # note" leaves "a:80".
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        auto endpoint = parseEndpoint(line);
        // Repeats are judged by text, so "a:80" and "a:080" both stay. The set takes its own copy
        // before the endpoint is moved.
        if (endpoint && seen.insert(endpoint->text).second)
            pool.push_back(std::move(*endpoint));
    }
    return pool;
}

std::string_view builtInPoolText()
{
    return VELMORA_PROBE_DEFAULT_POOL_TEXT;
}

std::vector<Endpoint> loadPool()
{
    const char *path = std::getenv("VELMORA_PROBE_POOL");
    // A variable that is set but empty counts as not set.
    if (!path || !*path)
        return parsePool(builtInPoolText());
    bool ok = false;
    const std::string text = readFilePrefix(path, &ok);
    return ok ? parsePool(text) : std::vector<Endpoint>();
}

}  // namespace probe

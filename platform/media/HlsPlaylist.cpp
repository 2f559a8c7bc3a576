#include "platform/media/HlsPlaylist.h"

#include <curl/curl.h>

#include <memory>

namespace vorn::media {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A tag's attribute list (NAME=VALUE,NAME="quoted, value",...) with the value of every URI
// attribute that is a quoted string replaced.
std::string rewriteAttributes(std::string_view line, const std::string& base,
                              const HlsPlaylist::Route& route) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return std::string(line);
    std::string out(line.substr(0, colon + 1));
    std::size_t i = colon + 1;
    while (i < line.size()) {
        const auto equals = line.find('=', i);
        if (equals == std::string_view::npos) {
            out += line.substr(i);
            break;
        }
        const std::string_view name = trimmed(line.substr(i, equals - i));
        out += line.substr(i, equals + 1 - i);
        i = equals + 1;
        if (i < line.size() && line[i] == '"') {
            const auto close = line.find('"', i + 1);
            if (close == std::string_view::npos) { // an unclosed quote: the rest stays as it is
                out += line.substr(i);
                break;
            }
            const std::string_view value = line.substr(i + 1, close - i - 1);
            out += '"';
            if (name == "URI")
                out += route(HlsPlaylist::resolve(base, value).value_or(""));
            else
                out += value;
            out += '"';
            i = close + 1;
        }
        const auto comma = line.find(',', i);
        if (comma == std::string_view::npos) {
            out += line.substr(i);
            break;
        }
        out += line.substr(i, comma + 1 - i);
        i = comma + 1;
    }
    return out;
}

struct UrlHandleDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

} // namespace

bool HlsPlaylist::recognise(std::string_view body) {
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    while (!body.empty() &&
           (body.front() == ' ' || body.front() == '\t' || body.front() == '\r' || body.front() == '\n'))
        body.remove_prefix(1);
    return body.starts_with("#EXTM3U");
}

std::optional<std::string> HlsPlaylist::resolve(const std::string& base, std::string_view reference) {
    const std::string ref(trimmed(reference));
    if (ref.empty() || ref.find('\0') != std::string::npos) return std::nullopt;
    std::unique_ptr<CURLU, UrlHandleDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
    // Playlists in the wild carry spaces and other bytes that need escaping in their URIs.
    if (curl_url_set(url.get(), CURLUPART_URL, ref.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) !=
        CURLUE_OK)
        return std::nullopt;
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || !text) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
}

std::string HlsPlaylist::rewrite(std::string_view playlist, const std::string& base, const Route& route) {
    std::string out;
    out.reserve(playlist.size() * 2);
    std::size_t start = 0;
    while (start < playlist.size()) {
        auto end = playlist.find('\n', start);
        const bool lastLine = end == std::string_view::npos;
        if (lastLine) end = playlist.size();
        std::string_view line = playlist.substr(start, end - start);
        const bool carriageReturn = line.ends_with('\r');
        if (carriageReturn) line.remove_suffix(1);

        const std::string_view content = trimmed(line);
        if (content.starts_with("#EXT"))
            out += rewriteAttributes(line, base, route);
        else if (content.empty() || content.starts_with('#'))
            out += line;
        else
            out += route(resolve(base, content).value_or(""));

        if (carriageReturn) out += '\r';
        if (!lastLine) out += '\n';
        start = end + 1;
    }
    return out;
}

} // namespace vorn::media

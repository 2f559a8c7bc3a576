/*
 * Splits URL text into scheme, host and path with uriparser and builds file URLs from plain paths.
 * parse copies the parts into strings the Url owns and keeps the path escaped; path and filePath
 * decode it when asked. fromPath escapes first and then goes through parse.
 */
#include "platform/core/Url.h"

#include <algorithm>
#include <cctype>
#include <uriparser/Uri.h>

namespace vorn::core {

namespace {

// A missing component has null pointers; it gives the same empty string as a present but empty
// one.
std::string range(const UriTextRangeA& r) {
    if (!r.first || !r.afterLast) return {};
    return std::string(r.first, r.afterLast);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// Decodes in one pass, so "%41b" gives "Ab" (4 * 16 + 1 = 65) and "%2541" gives "%41". A '%'
// without two hex digits after it is kept as text.
std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::optional<Url> Url::parse(std::string_view input) {
    if (input.empty()) return std::nullopt;
    std::string text(input);
    // A NUL inside the text would end the parser's view of it early.
    if (text.find('\0') != std::string::npos) return std::nullopt;
    UriUriA uri;
    const char* errorPos = nullptr;
    if (uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &errorPos) != URI_SUCCESS)
        return std::nullopt;
    Url url;
    url.text = text;
    url.schemePart = range(uri.scheme);
    std::transform(url.schemePart.begin(), url.schemePart.end(), url.schemePart.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    url.hostPart = range(uri.hostText);
    std::string path;
    for (const UriPathSegmentA* seg = uri.pathHead; seg; seg = seg->next) {
        if (seg != uri.pathHead || uri.absolutePath || uri.hostText.first) path += '/';
        path += range(seg->text);
    }
    if (!uri.pathHead && uri.absolutePath) path = "/";
    url.pathPart = path;
    // Frees the segment list, so the path must have been copied by now.
    uriFreeUriMembersA(&uri);
    return url;
}

Url Url::fromPath(std::string_view path) {
    std::string escaped = "file://";
    for (unsigned char c : path) {
        // Everything else is escaped, including '%', '?' and '#', which would otherwise read as an
        // escape, a query or a fragment. A space (0x20) becomes "%20".
        if (std::isalnum(c) ||
            std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos) {
            escaped += static_cast<char>(c);
        } else {
            static const char* digits = "0123456789ABCDEF";
            escaped += '%';
            escaped += digits[c >> 4];
            escaped += digits[c & 15];
        }
    }
    if (auto url = parse(escaped)) return *url;
    Url fallback;
    fallback.text = escaped;
    fallback.schemePart = "file";
    fallback.pathPart = std::string(path);
    return fallback;
}

std::string Url::path() const {
    return percentDecode(pathPart);
}

std::optional<std::string> Url::filePath() const {
    if (schemePart.empty() || schemePart == "file") return path();
    return std::nullopt;
}

} // namespace vorn::core

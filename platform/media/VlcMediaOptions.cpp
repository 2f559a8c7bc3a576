/*
 * Sorts a media's option strings in one pass, by name alone, into request headers, player settings
 * and plain media options, next to the location worked out from the URL. Each list keeps the given
 * order, and repeated options are all kept. A header with a bad name or a setting whose value is
 * no integer is dropped silently, and the pass goes on with the next option. No state outlives a
 * call; the main bundle is consulted only for a relative path.
 */
#include "platform/media/VlcMediaOptions.h"

#include "platform/core/Bundle.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace vorn::media {

namespace {

// RFC 7230 token characters: a header name made of anything else is dropped.
bool isToken(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        if (c >= '0' && c <= '9') continue;
        // Setting bit 0x20 folds capitals onto small letters: 'A' (0x41) becomes 'a' (0x61), while
        // '@' becomes 0x60 and stays outside the range.
        if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') continue;
        if (std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos)
            continue;
        return false;
    }
    return true;
}

// Line breaks in a header value would start a header of their own; they become spaces, as in
// libVLC's own HTTP client.
std::string headerValue(std::string_view value) {
    std::string out(value);
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    return out;
}

std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

// The player settings and the range libVLC's own option parser holds each to.
struct SettingRange {
    std::string_view name;
    std::int64_t low, high;
};
constexpr SettingRange playerSettingRanges[] = {
    {"sub-text-scale", 10, 500},
    {"sub-margin", -10000, 10000},
    {"freetype-background-color", 0, 0xFFFFFF},
    {"freetype-background-opacity", 0, 255},
};

std::optional<std::int64_t> integer(std::string_view text) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12px" stops early and is refused, as are empty text, a
    // leading plus sign and a value too large for 64 bits.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::string VlcMediaOptions::locationOf(const core::Url& url) {
    if (!url.scheme().empty()) return url.absoluteString();
    std::string path = url.path();
    if (!path.starts_with("/")) path = core::paths::join(core::Bundle::main()->path(), path);
    return core::Url::fromPath(path).absoluteString();
}

VlcMediaOptions VlcMediaOptions::translate(const core::Url& url, const std::vector<std::string>& given) {
    VlcMediaOptions out;
    out.location = locationOf(url);

    for (const std::string& option : given) {
        std::string_view body = option;
        if (body.starts_with("--"))
            body.remove_prefix(2);
        else if (body.starts_with(":"))
            body.remove_prefix(1);
        if (body.empty()) continue;

        const auto equals = body.find('=');
        // Only the first equals sign splits, so a value may contain more of them; without one, the
        // whole body is the name and the value is empty.
        const std::string_view name = body.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : body.substr(equals + 1);
        if (name == "http-add-header") {
            const auto colon = value.find(':');
            if (colon == std::string_view::npos || !isToken(value.substr(0, colon))) continue;
            out.headers.emplace_back(std::string(value.substr(0, colon)),
                                     headerValue(trimLeft(value.substr(colon + 1))));
            continue;
        }
        if (name == "http-user-agent") {
            out.headers.emplace_back("User-Agent", headerValue(value));
            continue;
        }
        if (name == "http-referrer") {
            out.headers.emplace_back("Referer", headerValue(value));
            continue;
        }
        const auto setting = std::find_if(std::begin(playerSettingRanges), std::end(playerSettingRanges),
                                          [&](const SettingRange& r) { return r.name == name; });
        if (setting != std::end(playerSettingRanges)) {
            // Out-of-range numbers are held to the nearest bound, so "--sub-text-scale=900" gives
            // 500.
            if (auto number = integer(value))
                out.playerSettings.push_back(
                    {std::string(name), std::clamp(*number, setting->low, setting->high)});
            continue;
        }
        // Both prefixes end up as the colon form: "--name=value" becomes ":name=value".
        out.options.push_back(":" + std::string(body));
    }
    return out;
}

} // namespace vorn::media

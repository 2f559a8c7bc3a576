/*
 * Turns a media URL and its option strings into the location and options handed to libVLC. Options
 * are normalised to a leading colon and passed on, except added request headers, which are
 * collected. If an http or https media has such headers, they are packed into one avio option and
 * the location gets an avio prefix; for other schemes they are dropped.
 */
#include "platform/media/VlcMediaOptions.h"

#include "platform/core/Bundle.h"

#include <optional>
#include <string_view>

namespace vorn::media {

namespace {

constexpr std::string_view addHeaderName = "http-add-header";

// RFC 7230 token characters: a header name made of anything else is dropped.
bool isToken(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        if (c >= '0' && c <= '9') continue;
        // Setting bit 0x20 folds ASCII capitals onto small letters, 'A' (0x41) to 'a' (0x61), and
        // brings no other character into the range.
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

// A value inside double quotes of libVLC's "{name=value,...}" option syntax.
std::string quoted(std::string_view value) {
    std::string out = "\"";
    for (char c : value) {
        // A quote or backslash left bare could end the quoted value early: a"b becomes "a\"b".
        if (c == '\\' || c == '"' || c == '\'') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

} // namespace

std::string VlcMediaOptions::locationOf(const core::Url& url) {
    if (!url.scheme().empty()) return url.absoluteString();
    std::string path = url.path();
    // A relative path such as clips/a.mp4 is looked up in the application bundle; an absolute one
    // is kept.
    if (!path.starts_with("/")) path = core::paths::join(core::Bundle::main()->path(), path);
    return core::Url::fromPath(path).absoluteString();
}

VlcMediaOptions VlcMediaOptions::translate(const core::Url& url, const std::vector<std::string>& given) {
    VlcMediaOptions out;
    out.location = locationOf(url);
    std::optional<std::string> userAgent;
    std::optional<std::string> referrer;
    std::string headers;

    for (const std::string& option : given) {
        std::string_view body = option;
        if (body.starts_with("--"))
            body.remove_prefix(2);
        else if (body.starts_with(":"))
            body.remove_prefix(1);
        if (body.empty()) continue;

        const auto equals = body.find('=');
        // Without an equals sign the whole body is the name and the value is empty.
        const std::string_view name = body.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : body.substr(equals + 1);
        if (name == addHeaderName) {
            const auto colon = value.find(':');
            // A header without a colon or with an invalid name is skipped, and the other options
            // still count.
            if (colon == std::string_view::npos || !isToken(value.substr(0, colon))) continue;
            headers +=
                std::string(value.substr(0, colon)) + ": " + headerValue(trimLeft(value.substr(colon + 1)));
            headers += "\r\n";
            continue;
        }
        // The last user agent and referrer are remembered while the options themselves still go to
        // libVLC, because only after the loop is it known whether the avio route is taken.
        if (name == "http-user-agent") userAgent = headerValue(value);
        if (name == "http-referrer") referrer = headerValue(value);
        out.options.push_back(":" + std::string(body));
    }

    if (!headers.empty() && (url.scheme() == "http" || url.scheme() == "https")) {
        // With the header "X-Mode: a" and the user agent "Demo" the option reads
        // :avio-options={headers="X-Mode: a<CR><LF>",user_agent="Demo"}, where the line break is
        // the real two characters.
        std::string avio = ":avio-options={headers=" + quoted(headers);
        if (userAgent) avio += ",user_agent=" + quoted(*userAgent);
        if (referrer) avio += ",referer=" + quoted(*referrer);
        out.options.push_back(avio + "}");
        out.location = "avio://" + out.location;
    }
    return out;
}

} // namespace vorn::media

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::media {

// HLS playlists as the media proxy hands them on: every URI in them (segment and variant lines, and
// the URI="..." attribute of any tag: keys, init segments, renditions, I-frame playlists) is
// resolved against the playlist's own URL and replaced by what `route` makes of the absolute URL,
// so that the player reaches nothing of the stream except through the proxy.
struct HlsPlaylist {
    using Route = std::function<std::string(const std::string& absoluteUrl)>;

    // Whether the body begins as a playlist does: the #EXTM3U tag, after a UTF-8 byte order mark
    // or white space.
    static bool recognise(std::string_view body);
    // A reference that resolves to nothing reaches `route` as the empty text.
    static std::string rewrite(std::string_view playlist, const std::string& base, const Route& route);
    // A reference of a playlist at `base` as an absolute URL; none when it does not resolve.
    static std::optional<std::string> resolve(const std::string& base, std::string_view reference);
};

} // namespace vorn::media

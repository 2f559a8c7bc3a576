#pragma once

#include "platform/core/Url.h"
#include "platform/media/MediaProxy.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::media {

// What one media's option strings become for libVLC. Options are given in libVLC's spelling
// (":name=value", or "--name=value"); three kinds are taken out:
// - request headers ("--http-user-agent=", "--http-referrer=", "--http-add-header=Name: value"),
//   which the media proxy sends with every http(s) request of the media;
// - settings libVLC reads from the player rather than from the media (the subtitle text's scale,
//   margin and background), set on the player that plays the media;
// the rest stay options of libVLC's media item.
struct VlcMediaOptions {
    struct PlayerSetting {
        std::string name;
        std::int64_t value = 0;
        bool operator==(const PlayerSetting&) const = default;
    };

    std::string location;
    std::vector<std::string> options;
    RequestHeaders headers;
    std::vector<PlayerSetting> playerSettings;

    static VlcMediaOptions translate(const core::Url& url, const std::vector<std::string>& given);
    // The location libVLC opens for a URL: a reference without scheme is a file path, one that is
    // relative being read from the application package.
    static std::string locationOf(const core::Url& url);
};

} // namespace vorn::media

#pragma once

#include "platform/core/Url.h"

#include <string>
#include <vector>

namespace vorn::media {

// What libVLC is given for one media item: the location it opens and its per-media options.
// libVLC takes options as ":name=value"; "--name=value" is accepted too. Its own HTTP client sends a
// user agent and a referrer but no further request headers, so an http(s) media with added headers
// ("--http-add-header=Name: value") is read through libVLC's libavformat access, which takes all three.
struct VlcMediaOptions {
    std::string location;
    std::vector<std::string> options;

    static VlcMediaOptions translate(const core::Url& url, const std::vector<std::string>& given);
    // The location libVLC opens for a URL: a reference without scheme is a file path, one that is
    // relative being read from the application package.
    static std::string locationOf(const core::Url& url);
};

} // namespace vorn::media

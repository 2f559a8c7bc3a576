#pragma once

#include "platform/gfx/Image.h"
#include "platform/images/PixelSize.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vorn::images {

// Where a loaded image came from.
enum class CacheType { None, Disk, Memory };

struct LoadError {
    enum class Code {
        InvalidUrl,   // no URL, or a scheme other than file, http and https
        FailedBefore, // refused at once: the URL failed before and retrying was not asked for
        NotFound,     // no readable file
        Http,         // the server answered with a status outside 200-299
        Timeout,      // passing: not remembered as failed
        Network,      // host unreachable or the connection broke (passing: not remembered as failed)
        Unavailable,  // the transfer could not be set up here (passing: not remembered as failed)
        Transfer,     // the transfer was refused otherwise (TLS, too many redirects, a redirect off HTTP)
        TooLarge,     // the body or file exceeds the limit, or its decoding the memory for it
        Truncated,    // the data stops before the image: a cut connection (passing: not remembered)
        BadData,      // not an image this library decodes
    };
    Code code = Code::BadData;
    long httpStatus = 0;
    std::string message;
};

struct LoadOptions {
    // Try a URL whose earlier load failed instead of refusing it.
    bool retryFailed = false;
    // Let every normal load go first (prefetching).
    bool lowPriority = false;
    // The size in device pixels the image is drawn at: the image keeps no more pixels than cover
    // it, with its aspect and its size in points as they are. Empty: every pixel of the file.
    PixelSize targetPixelSize = {};
};

struct LoadResult {
    std::shared_ptr<gfx::Image> image;
    // The encoded bytes, for loads from the network, a file or the disk cache; none for memory hits.
    std::shared_ptr<const std::string> data;
    std::optional<LoadError> error;
    CacheType cacheType = CacheType::None;
    // Loads are never progressive, so every completion is the final one.
    bool finished = true;
    std::string url;
};

using LoadCompletion = std::function<void(const LoadResult&)>;

} // namespace vorn::images

#pragma once

#include "platform/gfx/Image.h"
#include "platform/images/PixelSize.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::images {

enum class ImageFormat { Unknown, Png, Jpeg, Webp, Avif };

// Turns encoded bytes into a premultiplied gfx::Image. The format is told by the bytes themselves,
// never by a file name; animated WebP and AVIF give their first frame. Dimensions are checked
// against the limits before any pixel buffer is allocated, so a header cannot ask for a huge one.
// Given a target size, a decode keeps no more pixels than cover it: JPEG and WebP decode scaled
// down by the codec itself, PNG and AVIF are resampled after decoding. A scaled-down image keeps
// the size in points of the whole one, so it draws in the same place.
class ImageDecoder {
public:
    static constexpr int maxSide = 16384;
    static constexpr long long maxPixels = 32LL * 1024 * 1024;

    enum class Failure {
        None,
        Unsupported, // no image of a format decoded here
        Broken,      // the data is damaged
        Truncated,   // the data stops before the image does
        TooLarge,    // beyond the limits, or refused the memory it needs
    };

    struct Request {
        double scale = 1.0;
        // Decode no more pixels than cover this size with the aspect kept; empty: every pixel.
        PixelSize target;
        // Asked once the header is read, before any pixel buffer, with the most bytes the decode
        // will hold at once; it may wait for memory to free. False refuses the decode (TooLarge).
        std::function<bool(std::size_t bytes)> admit;
    };

    struct Result {
        std::shared_ptr<gfx::Image> image;
        Failure failure = Failure::None;
        std::string message; // what went wrong
        // The image has every pixel of the file (no target cut it down).
        bool whole = false;
    };

    static ImageFormat sniff(std::string_view data);
    static const char* formatName(ImageFormat format);

    static Result decode(std::string_view data, const Request& request);
    // The pixel size a file declares, from its header alone; none when the header does not tell.
    static std::optional<PixelSize> sizeOf(std::string_view data);
    // The whole image, or none for data that is no supported image, broken, or too large; `error`
    // then says why.
    static std::shared_ptr<gfx::Image> decode(std::string_view data, double scale = 1.0,
                                              std::string* error = nullptr);
    // Reads and decodes a file, for `target` as decode() does; the scale comes from an "@2x"/"@3x"
    // name.
    static std::shared_ptr<gfx::Image> decodeFile(const std::string& path, std::string* error = nullptr,
                                                  PixelSize target = {});

    // The size that covers `target` with the aspect of `source`, rounded up; `source` itself when
    // that would be no smaller, or when the target is empty.
    static PixelSize coverSize(PixelSize source, PixelSize target);

    // 2 or 3 when the last path component (before its extension) ends in "@2x" or "@3x", else 1.
    static double scaleFromName(std::string_view path);
};

} // namespace vorn::images

#pragma once

#include "platform/gfx/Image.h"

#include <memory>
#include <string>
#include <string_view>

namespace vorn::images {

enum class ImageFormat { Unknown, Png, Jpeg, Webp, Avif };

// Turns encoded bytes into a premultiplied gfx::Image. The format is told by the bytes themselves,
// never by a file name; animated WebP and AVIF give their first frame. Dimensions are checked
// against the limits before any pixel buffer is allocated, so a header cannot ask for a huge one.
class ImageDecoder {
public:
    static constexpr int maxSide = 16384;
    static constexpr long long maxPixels = 32LL * 1024 * 1024;

    static ImageFormat sniff(std::string_view data);
    static const char* formatName(ImageFormat format);

    // None for data that is no supported image, broken, or too large; `error` then says why.
    static std::shared_ptr<gfx::Image> decode(std::string_view data, double scale = 1.0,
                                              std::string* error = nullptr);
    // Reads and decodes a file; the scale comes from an "@2x"/"@3x" name.
    static std::shared_ptr<gfx::Image> decodeFile(const std::string& path, std::string* error = nullptr);

    // 2 or 3 when the last path component (before its extension) ends in "@2x" or "@3x", else 1.
    static double scaleFromName(std::string_view path);
};

} // namespace vorn::images

#include "platform/gfx/Image.h"

#include <cmath>
#include <cstring>

namespace vorn::gfx {

namespace {
// A decoded image larger than this is refused rather than allocated (bad or hostile input).
constexpr long long maxPixels = 64LL * 1024 * 1024;

double saneScale(double s) {
    return (std::isfinite(s) && s > 0) ? s : 1.0;
}
} // namespace

Image::Image(int pixelWidth, int pixelHeight, double scale)
    : w(pixelWidth), h(pixelHeight), imageScale(saneScale(scale)),
      data(static_cast<std::size_t>(pixelWidth) * static_cast<std::size_t>(pixelHeight), 0u) {}

std::shared_ptr<Image> Image::make(int pixelWidth, int pixelHeight, double scale) {
    if (pixelWidth < 1 || pixelHeight < 1) return nullptr;
    if (static_cast<long long>(pixelWidth) * pixelHeight > maxPixels) return nullptr;
    return std::make_shared<Image>(pixelWidth, pixelHeight, scale);
}

std::shared_ptr<Image> Image::fromPremultiplied(const std::uint32_t* pixels, int pixelWidth, int pixelHeight,
                                                int strideWords, double scale) {
    if (!pixels || strideWords < pixelWidth) return nullptr;
    auto img = make(pixelWidth, pixelHeight, scale);
    if (!img) return nullptr;
    for (int y = 0; y < pixelHeight; ++y)
        std::memcpy(img->data.data() + static_cast<std::size_t>(y) * pixelWidth,
                    pixels + static_cast<std::size_t>(y) * strideWords, sizeof(std::uint32_t) * pixelWidth);
    img->origin = "buffer";
    return img;
}

std::uint32_t Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return data[static_cast<std::size_t>(y) * w + x];
}

} // namespace vorn::gfx

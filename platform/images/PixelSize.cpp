#include "platform/images/PixelSize.h"

#include "platform/gfx/Geometry.h"
#include "platform/images/ImageDecoder.h"

#include <cmath>

namespace vorn::images {

PixelSize PixelSize::of(const gfx::Size& points, double scale) {
    auto side = [scale](double length) {
        const double pixels = length * scale;
        if (!std::isfinite(pixels) || !(pixels >= 1)) return 0;
        return static_cast<int>(std::ceil(std::min(pixels, double(ImageDecoder::maxSide))));
    };
    PixelSize size{side(points.width), side(points.height)};
    return size.empty() ? PixelSize{} : size;
}

} // namespace vorn::images

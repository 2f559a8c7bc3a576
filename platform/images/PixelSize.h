#pragma once

namespace vorn::gfx {
struct Size;
}

namespace vorn::images {

// A size in device pixels that an image is drawn at; empty when either side is below 1.
struct PixelSize {
    int width = 0;
    int height = 0;

    bool empty() const { return width < 1 || height < 1; }
    // Whether an image of this size has at least the pixels of `other` on both sides.
    bool covers(PixelSize other) const { return width >= other.width && height >= other.height; }
    // The device pixels of a size in points at a screen scale, rounded up; empty for sizes and
    // scales that are not positive finite numbers, and at most 16384 on a side.
    static PixelSize of(const gfx::Size& points, double scale);

    friend bool operator==(PixelSize, PixelSize) = default;
};

} // namespace vorn::images

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorn::gfx {

// Decoded pixels with a size in points and a scale. Each pixel is one 32-bit word in the machine's
// byte order with premultiplied alpha in bits 24-31, then red, green, blue (Cairo's ARGB32, and the
// layout the subtitle bridge renders into). Rows lie `stride()` words apart. Immutable once shared.
class Image {
public:
    // A cleared (transparent) image of w x h pixels; none when either is below 1 or too large.
    static std::shared_ptr<Image> make(int pixelWidth, int pixelHeight, double scale = 1.0);
    // Copies pixels from a premultiplied buffer whose rows lie strideWords apart (a bitmap context
    // over a buffer); none when the sizes are not positive or the stride is below the width.
    static std::shared_ptr<Image> fromPremultiplied(const std::uint32_t* pixels, int pixelWidth,
                                                    int pixelHeight, int strideWords, double scale = 1.0);

    int pixelWidth() const { return w; }
    int pixelHeight() const { return h; }
    double scale() const { return imageScale; }
    // Size in points.
    double width() const { return w / imageScale; }
    double height() const { return h / imageScale; }
    int stride() const { return w; }

    const std::uint32_t* pixels() const { return data.data(); }
    std::uint32_t* mutablePixels() { return data.data(); }
    std::uint32_t pixelAt(int x, int y) const;

    // Where the image came from, for debugging and view dumps (a URL, a path, "buffer").
    const std::string& source() const { return origin; }
    void setSource(std::string s) { origin = std::move(s); }

    Image(int pixelWidth, int pixelHeight, double scale);

private:
    int w = 0;
    int h = 0;
    double imageScale = 1.0;
    std::vector<std::uint32_t> data;
    std::string origin;
};

} // namespace vorn::gfx

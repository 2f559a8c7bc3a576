#pragma once

#include <cstdint>

namespace vorn::gfx {

// A colour in device RGB: red, green, blue and alpha from 0 to 1 (not premultiplied). Components
// outside 0..1, or not numbers, are clamped when the colour is made.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;

    static Color rgba(double r, double g, double b, double a = 1);
    // A grey of the given white level.
    static Color white(double level, double a = 1);
    static Color clear() { return {}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color whiteColor() { return {1, 1, 1, 1}; }
    // The named greys: gray is white level 0.5, dark gray 1/3, light gray 2/3.
    static Color gray() { return white(0.5); }
    static Color darkGray() { return white(1.0 / 3.0); }
    static Color lightGray() { return white(2.0 / 3.0); }

    Color withAlpha(double a) const;
    bool isClear() const { return alpha <= 0; }
    // Linear interpolation from this colour (t = 0) to `to` (t = 1).
    Color interpolated(const Color& to, double t) const;
    // One pixel in the Image layout: premultiplied alpha in bits 24-31, then red, green, blue.
    std::uint32_t premultipliedArgb() const;
    static Color fromPremultipliedArgb(std::uint32_t pixel);

    bool operator==(const Color&) const = default;
};

} // namespace vorn::gfx

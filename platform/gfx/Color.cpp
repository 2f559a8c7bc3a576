/*
 * Makes colours with components held to 0..1 and converts them to and from packed premultiplied
 * pixels.
 */
#include "platform/gfx/Color.h"

#include <algorithm>
#include <cmath>

namespace vorn::gfx {

namespace {
double unit(double v) {
    // NaN is tested first because std::clamp would pass it through.
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}
std::uint32_t byte(double v) {
    return static_cast<std::uint32_t>(std::lround(unit(v) * 255.0));
}
} // namespace

Color Color::rgba(double r, double g, double b, double a) {
    return {unit(r), unit(g), unit(b), unit(a)};
}

Color Color::white(double level, double a) {
    return rgba(level, level, level, a);
}

Color Color::withAlpha(double a) const {
    return {red, green, blue, unit(a)};
}

Color Color::interpolated(const Color& to, double t) const {
    // A t outside 0..1 extrapolates, and rgba then clamps the result.
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return rgba(mix(red, to.red), mix(green, to.green), mix(blue, to.blue), mix(alpha, to.alpha));
}

std::uint32_t Color::premultipliedArgb() const {
    // Red 1 at alpha 0.5 gives 0x80800000, since 127.5 rounds to 128.
    return byte(alpha) << 24 | byte(red * alpha) << 16 | byte(green * alpha) << 8 | byte(blue * alpha);
}

Color Color::fromPremultipliedArgb(std::uint32_t p) {
    const double a = ((p >> 24) & 0xff) / 255.0;
    // Zero alpha would divide by zero below.
    if (a <= 0) return clear();
    return rgba(((p >> 16) & 0xff) / 255.0 / a, ((p >> 8) & 0xff) / 255.0 / a, (p & 0xff) / 255.0 / a, a);
}

} // namespace vorn::gfx

/*
 * Builds times as whole counts of a timescale and converts them to and from seconds.
 */
#include "platform/media/MediaTime.h"

#include <cmath>
#include <limits>

namespace vorn::media {

MediaTime MediaTime::make(std::int64_t value, std::int32_t timescale) {
    if (timescale <= 0) return invalid();
    MediaTime t;
    t.kind = Kind::Numeric;
    t.count = value;
    t.scale = timescale;
    return t;
}

MediaTime MediaTime::fromSeconds(double seconds, std::int32_t timescale) {
    if (timescale <= 0) return invalid();
    // 1.5 seconds at a timescale of 600 becomes 900 units.
    const double units = std::round(seconds * timescale);
    // 2^63 is exactly representable; anything at or beyond it does not fit a 64-bit count.
    constexpr double limit = 9223372036854775808.0;
    // The lower bound is inclusive because -2^63 does fit. Casting a double outside the range
    // would be undefined behaviour.
    if (!std::isfinite(units) || units >= limit || units < -limit) return indefinite();
    return make(static_cast<std::int64_t>(units), timescale);
}

MediaTime MediaTime::indefinite() {
    MediaTime t;
    t.kind = Kind::Indefinite;
    return t;
}

double MediaTime::seconds() const {
    if (kind != Kind::Numeric) return std::numeric_limits<double>::quiet_NaN();
    // Only make produces a numeric time, and with a positive scale, so this never divides by zero.
    return static_cast<double>(count) / scale;
}

} // namespace vorn::media

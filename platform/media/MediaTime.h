#pragma once

#include <cstdint>

namespace vorn::media {

// A time as a count of units of 1/timescale seconds, as media timelines keep it. Besides numeric
// times there are the invalid time and the indefinite time (a stream whose length is unknown).
class MediaTime {
public:
    MediaTime() = default;
    // A timescale that is not positive gives the invalid time.
    static MediaTime make(std::int64_t value, std::int32_t timescale);
    // The nearest count of units; seconds that are not finite or do not fit give the indefinite time.
    static MediaTime fromSeconds(double seconds, std::int32_t timescale);
    static MediaTime invalid() { return {}; }
    static MediaTime indefinite();

    bool isValid() const { return kind != Kind::Invalid; }
    bool isIndefinite() const { return kind == Kind::Indefinite; }
    bool isNumeric() const { return kind == Kind::Numeric; }
    std::int64_t value() const { return count; }
    std::int32_t timescale() const { return scale; }
    // Not a number for the invalid and the indefinite time.
    double seconds() const;

    bool operator==(const MediaTime& other) const = default;

private:
    enum class Kind { Invalid, Numeric, Indefinite };
    Kind kind = Kind::Invalid;
    std::int64_t count = 0;
    std::int32_t scale = 0;
};

} // namespace vorn::media

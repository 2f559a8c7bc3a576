#pragma once

#include "platform/gfx/Color.h"

#include <optional>
#include <string_view>

namespace vorn {

// Colour text: "#RGB", "#RRGGBB", "#RRGGBBAA" (the number sign optional, alpha last), or text
// beginning "rgb" with three or four numbers. None when the text is no colour; each caller has
// its own fallback.
std::optional<gfx::Color> colorFromHex(std::string_view text);
// The hero's name for the same reader.
std::optional<gfx::Color> colorFromHeroHex(std::string_view text);

// A colour number read as alpha, red, green, blue (bits 24-31, 16-23, 8-15, 0-7 of the number
// truncated to a 64-bit integer); clear when absent, not finite or outside the 64-bit range.
gfx::Color argbColor(std::optional<double> number);

} // namespace vorn

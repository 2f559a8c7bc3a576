#pragma once

#include <optional>
#include <string_view>

namespace vorn {

// Red, green, blue and alpha as handed to the colour constructor (nominally 0 to 1).
struct ColorComponents {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
    bool operator==(const ColorComponents&) const = default;
};

// Colour text: "#RGB", "#RRGGBB", "#RRGGBBAA" (the number sign optional, alpha last), or text
// beginning "rgb" with three or four numbers. None when the text is no colour.
std::optional<ColorComponents> parseColorText(std::string_view text);

// A 32-bit colour number read as alpha, red, green, blue; clear when absent.
ColorComponents argbComponents(std::optional<double> number);

} // namespace vorn

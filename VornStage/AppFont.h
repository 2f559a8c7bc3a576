#pragma once

#include "platform/gfx/Font.h"

#include <cstdint>

namespace vorn {

// The application's font for a weight on the usual scale: "SpaceGrotesk-Bold" from 700,
// "SpaceGrotesk-Medium" from 500, "SpaceGrotesk-Regular" below; the system font of the same size
// and weight class when the application has no font of that name.
gfx::Font appFont(double size, std::int64_t weight);

// The font with the italic trait added to its own traits, at its own size; the font itself when no
// such face can be made.
gfx::Font withItalic(const gfx::Font& font);

} // namespace vorn

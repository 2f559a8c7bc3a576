/*
 * Picks the bundled face for a weight and falls back to the system font, so callers get a usable
 * font either way.
 */
#include "VornStage/AppFont.h"

namespace vorn {

gfx::Font appFont(double size, std::int64_t weight) {
    const char* name = "SpaceGrotesk-Regular";
    gfx::FontWeight fallback = gfx::FontWeight::Regular;
    // Tested from the heaviest down: 700 gives Bold, 600 Medium and 400 Regular.
    if (weight >= 700) {
        name = "SpaceGrotesk-Bold";
        fallback = gfx::FontWeight::Bold;
    } else if (weight >= 500) {
        name = "SpaceGrotesk-Medium";
        fallback = gfx::FontWeight::Medium;
    }
    if (auto font = gfx::Font::named(name, size)) return *font;
    return gfx::Font::system(size, fallback);
}

gfx::Font withItalic(const gfx::Font& font) {
    gfx::FontTraits italic;
    italic.italic = true;
    if (auto slanted = font.withTraits(italic)) return *slanted;
    return font;
}

} // namespace vorn

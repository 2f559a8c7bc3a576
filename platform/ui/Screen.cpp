/*
 * Holds the one shared display description and vets each new setting separately, so a bad scale
 * does not stop a good size.
 */
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace vorn::ui {

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

gfx::Rect Screen::nativeBounds() const {
    return {0, 0, std::round(size.width * pixelsPerPoint), std::round(size.height * pixelsPerPoint)};
}

void Screen::configure(gfx::Size pointSize, double scale, int framesPerSecond) {
    auto ok = [](double v) { return std::isfinite(v) && v > 0 && v < 100000; };
    // Width and height are taken together or not at all: 1280 by 0 keeps both old values.
    if (ok(pointSize.width) && ok(pointSize.height)) size = pointSize;
    if (ok(scale) && scale <= 8) pixelsPerPoint = scale;
    fps = std::clamp(framesPerSecond, 1, 240);
}

} // namespace vorn::ui

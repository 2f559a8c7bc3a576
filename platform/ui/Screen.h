#pragma once

#include "platform/gfx/Geometry.h"

namespace vorn::ui {

// The display: its size in points, pixels per point and refresh rate. Configurable for tests and
// for the app (before windows are made). Main thread only.
class Screen {
public:
    static Screen& main();

    gfx::Rect bounds() const { return {0, 0, size.width, size.height}; }
    double scale() const { return pixelsPerPoint; }
    int maximumFramesPerSecond() const { return fps; }
    // Pixels.
    gfx::Rect nativeBounds() const;

    // Sizes and scales that are not positive finite numbers keep the old values; the rate is held to 1..240.
    void configure(gfx::Size pointSize, double scale, int framesPerSecond = 60);

private:
    gfx::Size size{1920, 1080};
    double pixelsPerPoint = 1;
    int fps = 60;
};

} // namespace vorn::ui

#pragma once

#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"

#include <vector>

namespace vorn::ui {

class Window;

// Where a window's frames go. The headless back end takes none (snapshots are rendered on demand);
// a screen back end presents one per refresh while something changed.
class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    // Whether the window should composite and present frames at the screen rate.
    virtual bool presentsFrames() const = 0;
    virtual void attach(Window& window) { (void)window; }
    // A frame of which only the given device-pixel rectangles differ from the one presented before
    // (the first frame of a size comes whole).
    virtual void present(const gfx::Image& frame, const std::vector<gfx::Rect>& changed) {
        (void)frame;
        (void)changed;
    }
    // Handles the platform's events (a close request stops the main run loop).
    virtual void pumpEvents() {}
};

} // namespace vorn::ui

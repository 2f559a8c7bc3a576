#pragma once

#include "platform/gfx/Image.h"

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
    virtual void present(const gfx::Image& frame) { (void)frame; }
    // Handles the platform's events (a close request stops the main run loop).
    virtual void pumpEvents() {}
};

} // namespace vorn::ui

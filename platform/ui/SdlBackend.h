#pragma once

#include "platform/gfx/Geometry.h"
#include "platform/ui/WindowBackend.h"

#include <memory>
#include <optional>

namespace vorn::ui {

// An SDL2 window that shows the composited frames: a plain window of the screen's pixel size, or
// a borderless full-screen window over the display. Closing it or pressing Escape ends the app.
// Needs a display ($DISPLAY under X11); make() answers none when SDL cannot open one.
class SdlBackend final : public WindowBackend {
public:
    // What SDL reports of the main display.
    struct DisplayInfo {
        gfx::Size pixels;
        double scale = 1;         // its dots per inch over 96, to a whole number, at least 1
        int framesPerSecond = 60; // when it reports no rate
    };
    // None when SDL cannot reach a display.
    static std::optional<DisplayInfo> mainDisplay();

    static std::unique_ptr<SdlBackend> make(const char* title = "VornMedia", bool coversDisplay = false);
    ~SdlBackend() override;

    bool presentsFrames() const override { return true; }
    void attach(Window& window) override;
    void present(const gfx::Image& frame, const std::vector<gfx::Rect>& changed) override;
    void pumpEvents() override;

    int presentedFrames() const { return presented; }
    // Whether the window was closed or Escape pressed (the main run loop was then asked to stop).
    bool closeRequested() const { return closing; }

    struct Impl;
    explicit SdlBackend(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl;
    int presented = 0;
    bool closing = false;
};

} // namespace vorn::ui

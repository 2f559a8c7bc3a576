#pragma once

#include "platform/ui/WindowBackend.h"

#include <memory>

namespace vorn::ui {

// An SDL2 window of the screen's pixel size that shows the composited frames. Needs a display
// ($DISPLAY under X11); make() answers none when SDL cannot open one.
class SdlBackend final : public WindowBackend {
public:
    static std::unique_ptr<SdlBackend> make(const char* title = "VornMedia");
    ~SdlBackend() override;

    bool presentsFrames() const override { return true; }
    void attach(Window& window) override;
    void present(const gfx::Image& frame, const std::vector<gfx::Rect>& changed) override;
    void pumpEvents() override;

    int presentedFrames() const { return presented; }

    struct Impl;
    explicit SdlBackend(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl;
    int presented = 0;
};

} // namespace vorn::ui

#pragma once

#include "platform/core/RunLoop.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace vorn::core {
class Timer;
}

namespace vorn::ui {

class Compositor;
class Screen;

// The root of a view tree on the main screen. Once visible it runs, at the end of every run-loop
// turn, one layout pass over its views and then (with a back end that presents frames) repaints
// what changed on screen and presents it; a turn in which nothing changed costs nothing. Headless
// by default. Main thread only.
class Window : public View {
public:
    static std::shared_ptr<Window> make(gfx::Rect frame);
    static std::shared_ptr<Window> make(); // over the main screen's bounds
    explicit Window(gfx::Rect frame);
    ~Window() override;
    const char* className() const override { return "Window"; }

    Screen& screen() const;

    void makeKeyAndVisible();
    bool isVisible() const { return visible; }

    void setBackend(std::unique_ptr<WindowBackend> backend);
    WindowBackend& backend() const { return *output; }

    // Lays out every view of the tree that needs it (what each turn does).
    void layoutPass();
    // A layout pass, then the tree as it is on screen now, at the screen's scale.
    std::shared_ptr<gfx::Image> snapshot();
    bool writeSnapshot(const std::string& pngPath);

    // Frames composited for the back end so far.
    unsigned long long compositedFrames() const { return frames; }

private:
    void turnEnded();
    void markShown();
    void compositeIfNeeded();

    std::unique_ptr<WindowBackend> output = std::make_unique<HeadlessBackend>();
    std::unique_ptr<Compositor> compositor;
    core::RunLoop::ObserverId observer = 0;
    std::shared_ptr<core::Timer> refresh;
    bool visible = false;
    unsigned long long frames = 0;
    unsigned long long composedChange = ~0ull;
    unsigned long long shownChange = ~0ull;
    double lastPresent = -1;
};

} // namespace vorn::ui

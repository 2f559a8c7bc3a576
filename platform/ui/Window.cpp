#include "platform/ui/Window.h"

#include "platform/core/Timer.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Transaction.h"

namespace vorn::ui {

namespace {
// Bounds the work of one pass, so a view that asks for layout every time cannot keep the turn from
// ending.
constexpr int maxLayoutRounds = 8;
}

std::shared_ptr<Window> Window::make(gfx::Rect frame) {
    return std::make_shared<Window>(frame);
}
std::shared_ptr<Window> Window::make() {
    return make(Screen::main().bounds());
}

Window::Window(gfx::Rect frame) : View(frame), compositor(std::make_unique<Compositor>()) {
    hostWindow = this;
    observer = core::RunLoop::main().addTurnObserver([this] { turnEnded(); });
}

// The observer and the timer both capture a bare this, so both must be ended here.
Window::~Window() {
    core::RunLoop::main().removeTurnObserver(observer);
    if (refresh) refresh->invalidate();
}

Screen& Window::screen() const {
    return Screen::main();
}

void Window::makeKeyAndVisible() {
    visible = true;
    setNeedsLayout();
    output->attach(*this);
    if (output->presentsFrames() && !refresh) {
        // Wakes the loop once per refresh: events are handled and a changed tree is presented.
        refresh = core::Timer::scheduled(
            1.0 / screen().maximumFramesPerSecond(), true, [this](core::Timer&) { output->pumpEvents(); },
            core::RunLoopMode::Common);
    }
}

void Window::setBackend(std::unique_ptr<WindowBackend> backend) {
    if (refresh) refresh->invalidate();
    refresh.reset();
    output = backend ? std::move(backend) : std::make_unique<HeadlessBackend>();
    composedChange = ~0ull;
    compositor->setNeedsFullRepaint(); // the new back end has seen no frame
    if (visible) makeKeyAndVisible();
}

void Window::layoutPass() {
    // Layout may ask for more layout (a subview sized by its parent's pass); a few rounds settle it.
    for (int i = 0; i < maxLayoutRounds; ++i) {
        bool pending = false;
        // The search stops at the first view that needs layout, since layoutIfNeeded then starts
        // from the root anyway.
        std::vector<View*> stack{this};
        while (!stack.empty() && !pending) {
            View* v = stack.back();
            stack.pop_back();
            if (v->needsLayout()) pending = true;
            for (auto& c : v->subviews())
                stack.push_back(c.get());
        }
        if (!pending) break;
        layoutIfNeeded();
    }
}

void Window::turnEnded() {
    Transaction::flush();
    layoutPass();
    markShown();
    compositeIfNeeded();
}

void Window::markShown() {
    // What is in the tree at the end of a turn is on screen from now on; its changes animate.
    if (Layer::changeCount() == shownChange) return;
    shownChange = Layer::changeCount();
    std::vector<Layer*> stack{layer().get()};
    while (!stack.empty()) {
        Layer* l = stack.back();
        stack.pop_back();
        l->markShown();
        for (const auto& sub : l->sublayers())
            stack.push_back(sub.get());
    }
}

void Window::compositeIfNeeded() {
    if (!visible || !output->presentsFrames()) return;
    if (Layer::changeCount() == composedChange && Layer::runningAnimationCount() == 0) return;
    const double now = core::RunLoop::main().now();
    const double interval = 1.0 / screen().maximumFramesPerSecond();
    if (lastPresent >= 0 && now - lastPresent < interval * 0.5) return; // the next refresh comes back
    composedChange = Layer::changeCount();
    lastPresent = now;
    const gfx::Image& frame = compositor->renderFrame(*this, screen().scale());
    // Nothing on screen moved (an animation still waiting for its start, say): nothing to present.
    if (compositor->repainted().empty()) return;
    ++frames;
    output->present(frame, compositor->repainted());
}

std::shared_ptr<gfx::Image> Window::snapshot() {
    layoutPass();
    return Compositor::render(*this, screen().scale());
}

bool Window::writeSnapshot(const std::string& pngPath) {
    auto img = snapshot();
    return img && img->writePng(pngPath);
}

} // namespace vorn::ui

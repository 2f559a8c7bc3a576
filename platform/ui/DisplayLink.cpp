/*
 * Turns a repeating run loop timer into calls of the target, each passed the link itself. The
 * timer's callback owns the link, so dropping the last outside reference does not stop it;
 * invalidate() does.
 */
#include "platform/ui/DisplayLink.h"

#include "platform/core/Timer.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace vorn::ui {

std::shared_ptr<DisplayLink> DisplayLink::make(Callback target) {
    return std::make_shared<DisplayLink>(std::move(target));
}

DisplayLink::DisplayLink(Callback target) : callback(std::move(target)) {}

DisplayLink::~DisplayLink() {
    if (timer) timer->invalidate();
}

double DisplayLink::duration() const {
    const int rate = Screen::main().maximumFramesPerSecond();
    // The preferred rate only lowers the screen's: at 60 Hz, 30 gives 1/30 s and 120 still gives
    // 1/60 s.
    const int f = preferredFps > 0 ? std::min(preferredFps, rate) : rate;
    return 1.0 / std::max(1, f);
}

void DisplayLink::setPreferredFramesPerSecond(int f) {
    preferredFps = std::max(0, f);
}

void DisplayLink::addToMainRunLoop(core::RunLoopMode mode) {
    if (!valid || timer) return;
    current = core::RunLoop::main().now();
    // The timer's callback holds the link, and so its target, until invalidate().
    timer = core::Timer::scheduled(
        duration(), true, [self = shared_from_this()](core::Timer&) { self->tick(); }, mode);
}

void DisplayLink::invalidate() {
    valid = false;
    if (timer) timer->invalidate();
    timer.reset();
    callback = nullptr;
}

void DisplayLink::tick() {
    if (!valid) return;
    // Set before the paused check, so timestamp() keeps moving while the link is paused.
    current = core::RunLoop::main().now();
    if (paused || !callback) return;
    Callback cb = callback; // the target may invalidate the link while it runs
    cb(*this);
}

} // namespace vorn::ui

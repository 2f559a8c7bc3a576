#include "platform/core/Timer.h"

#include <algorithm>
#include <cmath>

namespace vorn::core {

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Callback callback, RunLoopMode mode) {
    auto timer = std::shared_ptr<Timer>(new Timer());
    // Like the platform's timers, an interval that is not positive (or not a number) becomes a tenth
    // of a millisecond.
    timer->every = (std::isfinite(interval) && interval > 0.0001) ? interval : 0.0001;
    timer->repeats = repeats;
    timer->runMode = mode;
    timer->callback = std::make_shared<Callback>(std::move(callback));
    RunLoop& loop = RunLoop::main();
    timer->due = loop.now() + timer->every;
    if (loop.isMainThread()) {
        loop.addTimer(timer);
    } else {
        loop.post([timer, &loop] { loop.addTimer(timer); });
    }
    return timer;
}

void Timer::invalidate() {
    valid = false;
    callback = nullptr; // releases what the callback holds
}

void Timer::fire() {
    auto self = shared_from_this();
    auto cb = callback; // the callback may invalidate the timer
    if (repeats) {
        const double now = RunLoop::main().now();
        due += every;
        if (due <= now) due = now + every; // missed fires are skipped, not queued
    } else {
        valid = false;
        callback = nullptr;
    }
    if (cb && *cb) (*cb)(*this);
}

} // namespace vorn::core

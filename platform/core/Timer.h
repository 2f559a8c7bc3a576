#pragma once

#include "platform/core/RunLoop.h"

#include <functional>
#include <memory>

namespace vorn::core {

// A one-shot or repeating timer on the main run loop. The timer holds its callback (and what the
// callback captures) until it is invalidated or, for a one-shot timer, until it has fired.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    // Schedules on the main run loop; must be called on the main thread.
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Callback callback,
                                            RunLoopMode mode = RunLoopMode::Default);

    void invalidate();
    bool isValid() const { return valid; }
    double interval() const { return every; }
    double fireDate() const { return due; }
    RunLoopMode mode() const { return runMode; }

private:
    friend class RunLoop;
    Timer() = default;
    void fire();

    double every = 0;
    double due = 0;
    bool repeats = false;
    bool valid = true;
    RunLoopMode runMode = RunLoopMode::Default;
    // Shared so that firing calls the one callback (a mutable lambda keeps its state) even when the
    // callback invalidates the timer and so drops the timer's hold on it.
    std::shared_ptr<Callback> callback;
};

} // namespace vorn::core

#pragma once

#include "platform/core/RunLoop.h"

#include <functional>
#include <memory>

namespace vorn::core {
class Timer;
}

namespace vorn::ui {

// Calls its target once per display refresh (the main screen's rate) on the main run loop. Once
// added, the run loop holds the link and the link holds its target (what the callback captures)
// until it is invalidated. Main thread only.
class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
public:
    using Callback = std::function<void(DisplayLink&)>;

    static std::shared_ptr<DisplayLink> make(Callback target);
    explicit DisplayLink(Callback target);
    ~DisplayLink();

    // Starts the refreshes; the common mode keeps them going while the loop tracks.
    void addToMainRunLoop(core::RunLoopMode mode = core::RunLoopMode::Common);
    // Stops the refreshes and releases the target. Final.
    void invalidate();
    bool isValid() const { return valid; }
    bool isPaused() const { return paused; }
    void setPaused(bool p) { paused = p; }

    // The time of the refresh being handled and of the next one; the interval between them.
    double timestamp() const { return current; }
    double targetTimestamp() const { return current + duration(); }
    double duration() const;
    // 0: the screen's maximum rate.
    void setPreferredFramesPerSecond(int f);

private:
    void tick();

    Callback callback;
    std::shared_ptr<core::Timer> timer;
    bool valid = true;
    bool paused = false;
    double current = 0;
    int preferredFps = 0;
};

} // namespace vorn::ui

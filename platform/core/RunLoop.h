#pragma once

#include "platform/core/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorn::core {

class Timer;

// Run-loop modes. Timers in the common mode fire in every mode; timers in the default mode only
// while the loop runs in the default mode (not while it tracks, as during a scroll).
enum class RunLoopMode { Default, Tracking, Common };

// The main thread's event loop: posted tasks, timers and per-turn observers (layout, compositing).
// All of its methods except post() and wake() must be called on the loop's own thread.
class RunLoop {
public:
    using Task = std::function<void()>;

    // The one main run loop, bound to the thread that first asks for it.
    static RunLoop& main();
    // The run loop of the calling thread; only the main thread has one.
    static RunLoop* current();

    bool isMainThread() const { return std::this_thread::get_id() == owner; }

    const Clock& clock() const { return *clockPtr; }
    double now() const { return clockPtr->now(); }
    // Replaces the clock; tests install a ManualClock. Returns the manual clock when it is one.
    void setClock(std::shared_ptr<Clock> clock);
    ManualClock* manualClock() const;

    // Thread-safe: queue a task for the next turn.
    void post(Task task);

    RunLoopMode mode() const { return currentMode; }
    void setMode(RunLoopMode m) { currentMode = m; }

    // Called at the end of every turn, in the order added (layout pass, then compositing).
    using ObserverId = std::uint64_t;
    ObserverId addTurnObserver(Task observer);
    void removeTurnObserver(ObserverId id);

    // One turn: due timers, then posted tasks (those queued before the turn began), then observers.
    // Returns whether anything ran.
    bool runOnce();
    // Runs turns until stop(), sleeping between them until work arrives or a timer is due.
    void run();
    void stop();
    // With a manual clock: moves the clock forward, firing what falls due in order; without one:
    // runs the loop for that long.
    void advance(double seconds);
    // Runs turns until the predicate holds or timeout seconds (real time) pass; answers the predicate.
    bool runUntil(const std::function<bool()>& predicate, double timeoutSeconds);
    // Runs turns until nothing is left to do right now (no posted task, no timer due).
    void drain();

private:
    friend class Timer;
    RunLoop();
    void addTimer(const std::shared_ptr<Timer>& timer);
    void fireDueTimers();
    double nextTimerDate();
    void runTurnObservers();

    std::thread::id owner;
    std::shared_ptr<Clock> clockPtr;
    RunLoopMode currentMode = RunLoopMode::Default;

    std::mutex mutex;
    std::condition_variable wakeup;
    std::deque<Task> tasks;
    bool stopRequested = false;

    std::vector<std::shared_ptr<Timer>> timers;
    std::vector<std::pair<ObserverId, Task>> observers;
    ObserverId nextObserverId = 1;
};

} // namespace vorn::core

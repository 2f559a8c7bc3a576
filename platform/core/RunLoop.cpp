/*
 * Drives the main thread in turns: due timers fire, then the posted tasks run, then the turn
 * observers. run, runUntil, drain and advance are all built on runOnce and differ in when they
 * stop and how they wait. Only the task queue is guarded by the mutex, as other threads may post;
 * timers, observers and mode belong to the loop's thread.
 */
#include "platform/core/RunLoop.h"

#include "platform/core/Timer.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace vorn::core {

namespace {

bool firesIn(const Timer& t, RunLoopMode mode) {
    return t.mode() == RunLoopMode::Common || t.mode() == mode;
}

// Bounds drain and advance when work keeps creating more work, such as a task that posts itself
// again.
constexpr int maxDrainTurns = 100000;

} // namespace

RunLoop::RunLoop() : owner(std::this_thread::get_id()), clockPtr(std::make_shared<SteadyClock>()) {}

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop(); // lives for the whole process, never torn down
    return *loop;
}

RunLoop* RunLoop::current() {
    RunLoop& m = main();
    return m.isMainThread() ? &m : nullptr;
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
    clockPtr = clock ? std::move(clock) : std::make_shared<SteadyClock>();
}

ManualClock* RunLoop::manualClock() const {
    return clockPtr->isManual() ? static_cast<ManualClock*>(clockPtr.get()) : nullptr;
}

void RunLoop::post(Task task) {
    {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(task));
    }
    wakeup.notify_all();
}

RunLoop::ObserverId RunLoop::addTurnObserver(Task observer) {
    ObserverId id = nextObserverId++;
    observers.emplace_back(id, std::move(observer));
    return id;
}

void RunLoop::removeTurnObserver(ObserverId id) {
    std::erase_if(observers, [id](const auto& o) { return o.first == id; });
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer) {
    timers.push_back(timer);
}

// Infinity stands for no timer in this mode, so comparing it with the current time needs no
// special case.
double RunLoop::nextTimerDate() {
    std::erase_if(timers, [](const auto& t) { return !t->isValid(); });
    double next = std::numeric_limits<double>::infinity();
    for (const auto& t : timers)
        if (firesIn(*t, currentMode)) next = std::min(next, t->fireDate());
    return next;
}

// Works on a snapshot because callbacks may add timers to the list. Equal dates keep the order of
// adding, and validity is checked again before each fire since an earlier callback may have
// invalidated a later timer.
void RunLoop::fireDueTimers() {
    const double t = now();
    std::vector<std::shared_ptr<Timer>> due;
    for (const auto& timer : timers)
        if (timer->isValid() && firesIn(*timer, currentMode) && timer->fireDate() <= t) due.push_back(timer);
    std::stable_sort(due.begin(), due.end(),
                     [](const auto& a, const auto& b) { return a->fireDate() < b->fireDate(); });
    for (const auto& timer : due)
        if (timer->isValid()) timer->fire();
    std::erase_if(timers, [](const auto& timer) { return !timer->isValid(); });
}

void RunLoop::runTurnObservers() {
    // Copy: an observer may add or remove observers.
    auto current = observers;
    // An observer removed earlier in this pass is skipped; one added during it waits for the next
    // turn.
    for (auto& [id, fn] : current)
        if (std::any_of(observers.begin(), observers.end(),
                        [id = id](const auto& o) { return o.first == id; }))
            fn();
}

bool RunLoop::runOnce() {
    bool ran = false;
    const double before = nextTimerDate();
    if (before <= now()) {
        fireDueTimers();
        ran = true;
    }
    std::deque<Task> batch;
    {
        std::lock_guard lock(mutex);
        // Taking the whole queue lets tasks run unlocked, and whatever they post waits for the
        // next turn.
        batch.swap(tasks);
    }
    for (auto& task : batch) {
        task();
        ran = true;
    }
    // Observers do not count as work in the result; otherwise drain would not settle.
    runTurnObservers();
    return ran;
}

void RunLoop::drain() {
    for (int i = 0; i < maxDrainTurns && runOnce(); ++i) {
    }
}

void RunLoop::stop() {
    // Going through the queue wakes a sleeping loop and lets tasks posted earlier run first.
    post([this] { stopRequested = true; });
}

void RunLoop::run() {
    stopRequested = false;
    while (!stopRequested) {
        runOnce();
        if (stopRequested) break;
        std::unique_lock lock(mutex);
        // The mutex stays held from this check until the wait releases it, so a post in between
        // cannot be missed.
        if (!tasks.empty()) continue;
        const double next = nextTimerDate();
        // Real time does not move a manual clock, so only a post can end this sleep.
        if (next == std::numeric_limits<double>::infinity() || manualClock()) {
            wakeup.wait(lock, [this] { return !tasks.empty(); });
        } else {
            const double wait = std::max(0.0, next - now());
            wakeup.wait_for(lock, std::chrono::duration<double>(wait), [this] { return !tasks.empty(); });
        }
    }
    stopRequested = false;
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (true) {
        runOnce();
        if (predicate()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return predicate();
        std::unique_lock lock(mutex);
        if (!tasks.empty()) continue;
        // Waits at most 10 ms, so the predicate is polled even if nothing is posted. An infinite
        // timer date clamps to the same limit.
        double wait = 0.01;
        if (!manualClock()) wait = std::clamp(nextTimerDate() - now(), 0.0, 0.01);
        wakeup.wait_for(lock, std::chrono::duration<double>(wait), [this] { return !tasks.empty(); });
    }
}

void RunLoop::advance(double seconds) {
    ManualClock* manual = manualClock();
    if (!manual) {
        runUntil([] { return false; }, seconds);
        return;
    }
    // Steps from one timer date to the next so that callbacks see their own due time. From 1000,
    // advancing 1 s with a 0.4 s repeating timer stops at 1000.4 and 1000.8, then ends at 1001.
    const double target = manual->now() + std::max(0.0, seconds);
    drain();
    for (int i = 0; i < maxDrainTurns; ++i) {
        const double next = nextTimerDate();
        if (next > target) break;
        if (next > manual->now()) manual->set(next);
        drain();
    }
    manual->set(target);
    drain();
}

} // namespace vorn::core

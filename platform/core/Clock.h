#pragma once

#include <atomic>
#include <memory>

namespace vorn::core {

// The source of "absolute time" in seconds for the run loop, timers, animations and display links.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
    virtual bool isManual() const { return false; }
};

// Monotonic wall time, counted from the first reading in the process.
class SteadyClock final : public Clock {
public:
    double now() const override;
};

// A clock that moves only when told. Tests install it on the main run loop and call RunLoop::advance.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 1000.0) : time(start) {}
    double now() const override { return time.load(); }
    bool isManual() const override { return true; }
    void set(double t) { time.store(t); }

private:
    std::atomic<double> time;
};

} // namespace vorn::core

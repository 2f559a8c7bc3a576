#pragma once

#include "platform/core/Clock.h"

#include <memory>
#include <string>

namespace vorn::test {

// The source tree (for fixtures) and tests/fixtures inside it.
std::string sourceDir();
std::string fixturePath(const std::string& relative);

// A fresh directory, removed with everything in it at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }

private:
    std::string dir;
};

// Installs a manual clock on the main run loop for the scope; the real clock comes back after it.
class ManualTime {
public:
    ManualTime();
    ~ManualTime();
    ManualTime(const ManualTime&) = delete;
    ManualTime& operator=(const ManualTime&) = delete;
    double now() const;
    // Moves time forward, firing timers and running posted tasks in order.
    void advance(double seconds);

private:
    std::shared_ptr<core::ManualClock> clock;
};

} // namespace vorn::test

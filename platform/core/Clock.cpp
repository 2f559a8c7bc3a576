#include "platform/core/Clock.h"

#include <chrono>

namespace vorn::core {

double SteadyClock::now() const {
    // Offset so that no reading is ever 0: callers use 0 as "never".
    static const auto origin = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
}

} // namespace vorn::core

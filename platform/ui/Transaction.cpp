#include "platform/ui/Transaction.h"

#include <cmath>
#include <vector>

namespace vorn::ui {

namespace {

struct Frame {
    bool disableActions = false;
    double duration = 0.25;
};

std::vector<Frame>& frames() {
    // Never destroyed: views torn down while the process exits still open transactions.
    static auto* stack = new std::vector<Frame>();
    return *stack;
}

unsigned long long turnGeneration = 1;

} // namespace

void Transaction::begin() {
    // A nested transaction starts from the settings of the one around it.
    frames().push_back(frames().empty() ? Frame{} : frames().back());
}

void Transaction::commit() {
    if (!frames().empty()) frames().pop_back();
}

void Transaction::setDisableActions(bool disable) {
    if (frames().empty()) frames().push_back({});
    frames().back().disableActions = disable;
}

bool Transaction::disableActions() {
    return !frames().empty() && frames().back().disableActions;
}

void Transaction::setAnimationDuration(double seconds) {
    if (frames().empty()) frames().push_back({});
    frames().back().duration = (std::isfinite(seconds) && seconds >= 0) ? seconds : 0.25;
}

double Transaction::animationDuration() {
    return frames().empty() ? 0.25 : frames().back().duration;
}

void Transaction::withoutActions(const std::function<void()>& block) {
    begin();
    setDisableActions(true);
    if (block) block();
    commit();
}

void Transaction::flush() {
    ++turnGeneration;
    // An implicit transaction opened by a setter outside begin/commit ends with the turn.
    frames().clear();
}

unsigned long long Transaction::generation() {
    return turnGeneration;
}

} // namespace vorn::ui

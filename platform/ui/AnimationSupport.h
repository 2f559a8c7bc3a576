#pragma once

// Internal to platform/ui: the state that block animations and transactions share with layers.

#include "platform/ui/Animation.h"

#include <functional>
#include <memory>

namespace vorn::ui::detail {

// The animations one block made; its completion runs when the last of them stops.
struct BlockGroup {
    int pending = 0;
    bool finished = true;
    bool sealed = false;
    std::function<void(bool)> completion;
    void stopped(bool wasFinished);
};

struct BlockContext {
    double duration = 0;
    double delay = 0;
    AnimationOptions options;
    std::shared_ptr<BlockGroup> group;
    bool disabled = false; // performWithoutAnimation
};

// The innermost animation block, or none (also inside performWithoutAnimation).
const BlockContext* currentBlock();
void pushBlock(BlockContext context);
void popBlock();

// Blends two values of the same kind; the end value when they differ in kind.
AnimatedValue interpolate(const AnimatedValue& from, const AnimatedValue& to, double t);

} // namespace vorn::ui::detail

#pragma once

// Internal to platform/ui: the state that block animations and transactions share with layers.

#include "platform/ui/Animation.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vorn::ui {
class Layer;
}

namespace vorn::ui::detail {

// The animations one block made; its completion runs when the last of them stops.
struct BlockGroup {
    int pending = 0;
    bool finished = true;
    bool sealed = false;
    std::function<void(bool)> completion;
    // The layers and keys of the animations made, settled once the block has set its values.
    std::vector<std::pair<std::weak_ptr<Layer>, std::string>> made;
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

// Blends two values of the same kind; the end value when they differ in kind or shape.
AnimatedValue interpolate(const AnimatedValue& from, const AnimatedValue& to, double t);
// Whether values of this kind add up (what additive animations need).
bool addable(const AnimatedValue& v);
// a + b and a - b for addable values of the same kind; a when they cannot be combined.
AnimatedValue sum(const AnimatedValue& a, const AnimatedValue& b);
AnimatedValue difference(const AnimatedValue& a, const AnimatedValue& b);

} // namespace vorn::ui::detail

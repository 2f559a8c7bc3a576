#pragma once

#include "platform/gfx/Color.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Path.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vorn::ui {

// A value of an animatable property: opacity and lengths as numbers, position as a point, bounds as
// a rectangle, colours, transforms; a gradient's colours and locations as lists, a shape's path.
// Lists and paths blend element by element when their lengths and shapes agree, else they switch.
using AnimatedValue = std::variant<double, gfx::Point, gfx::Size, gfx::Rect, gfx::Color, gfx::AffineTransform,
                                   std::vector<gfx::Color>, std::vector<double>, gfx::Path>;

// The pace of an animation.
enum class TimingFunction { Linear, EaseIn, EaseOut, EaseInEaseOut, Default };

// How an animation shows outside its active time: `Backwards` shows the start value before it
// begins (a delayed block animation), `Forwards` keeps the end value while it stays on the layer.
enum class FillMode { Removed, Backwards, Forwards, Both };

// An animation of one layer property from a value to a value over the run loop's clock. Absent
// `fromValue` starts at what the layer presents when the animation begins; absent `toValue` ends at the
// model value. An additive animation's values are added to what the layer would present without it
// (numbers, points, sizes, rectangles, colours and transforms only). A layer copies the animation when
// it is added.
struct BasicAnimation {
    std::string keyPath; // "opacity", "position", "bounds", "transform", "backgroundColor", ...
    std::optional<AnimatedValue> fromValue;
    std::optional<AnimatedValue> toValue;
    double duration = 0.25;                         // seconds; not positive or not a number: 0.25
    double beginTime = 0;                           // absolute run-loop time; 0 = when added
    TimingFunction timing = TimingFunction::Linear; // without a timing function the pace is even
    FillMode fillMode = FillMode::Removed;
    bool removedOnCompletion = true;
    bool additive = false;
    // Told once, on the main thread: finished true when it ran to its end, false when removed or replaced.
    std::function<void(bool finished)> onStop;

    static BasicAnimation make(std::string keyPath, std::optional<AnimatedValue> from = {},
                               std::optional<AnimatedValue> to = {}, double duration = 0.25);
};

// Options of block animations.
struct AnimationOptions {
    // The new animation runs from what is on screen now along its own curve, and the earlier
    // animations of the property stop showing (they still end, and complete, at their own time).
    // Without it the new animation adds the move from the old to the new model value on top of
    // what runs already. Either way nothing jumps.
    bool beginFromCurrentState = false;
    TimingFunction curve = TimingFunction::EaseInEaseOut;
};

// Block animations of views: the model values set inside `animations` change at once; the views'
// layers present them moving from the old values over the duration (after the delay). A property
// already in flight continues from what is on screen (see AnimationOptions). `completion` is called
// once, on the main thread, when every animation of the block has stopped; finished is false when
// one was removed before its end (a block of no length for the same property, removeAnimation). A
// block that animates nothing, or a duration of 0, completes on the next run-loop turn with finished
// true. Main thread only.
class ViewAnimation {
public:
    static void animate(double duration, double delay, AnimationOptions options,
                        const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = {});
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = {});
    // Runs the block with no animation even inside an animation block.
    static void performWithoutAnimation(const std::function<void()>& block);

    // The curve value (0..1) at the fraction t (0..1) of the duration.
    static double progress(TimingFunction f, double t);
};

} // namespace vorn::ui

#pragma once

#include "platform/gfx/Color.h"
#include "platform/gfx/Geometry.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace vorn::ui {

// A value of an animatable property: opacity and lengths as numbers, position as a point, bounds as
// a rectangle, colours, transforms.
using AnimatedValue =
    std::variant<double, gfx::Point, gfx::Size, gfx::Rect, gfx::Color, gfx::AffineTransform>;

// The pace of an animation.
enum class TimingFunction { Linear, EaseIn, EaseOut, EaseInEaseOut, Default };

// How an animation shows outside its active time: `Backwards` shows the start value before it
// begins (a delayed block animation), `Forwards` keeps the end value while it stays on the layer.
enum class FillMode { Removed, Backwards, Forwards, Both };

// An animation of one layer property from a value to a value over the run loop's clock. Absent
// `fromValue` starts at what the layer presents when the animation begins; absent `toValue` ends at the
// model value. A layer copies the animation when it is added.
struct BasicAnimation {
    std::string keyPath; // "opacity", "position", "bounds", "transform", "backgroundColor", ...
    std::optional<AnimatedValue> fromValue;
    std::optional<AnimatedValue> toValue;
    double duration = 0.25; // seconds; not positive or not a number: 0.25
    double beginTime = 0;   // absolute run-loop time; 0 = when added
    TimingFunction timing = TimingFunction::Linear;
    FillMode fillMode = FillMode::Removed;
    bool removedOnCompletion = true;
    // Told once, on the main thread: finished true when it ran to its end, false when removed or replaced.
    std::function<void(bool finished)> onStop;

    static BasicAnimation make(std::string keyPath, std::optional<AnimatedValue> from = {},
                               std::optional<AnimatedValue> to = {}, double duration = 0.25);
};

// Options of block animations.
struct AnimationOptions {
    // Start from what is on screen now (the presentation value) instead of the old model value.
    bool beginFromCurrentState = false;
    TimingFunction curve = TimingFunction::EaseInEaseOut;
};

// Block animations of views: the model values set inside `animations` change at once; the views'
// layers present them moving from the old values over the duration (after the delay). `completion`
// is called once, on the main thread, when every animation of the block has stopped; finished is
// false when one was removed or replaced by a later animation of the same property. A block that
// animates nothing, or a duration of 0, completes on the next run-loop turn with finished true.
// Main thread only.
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

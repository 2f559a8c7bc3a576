/*
 * Runs animation blocks and does the arithmetic on animated values. animate pushes a context onto
 * a shared stack, calls the block, pops the context, then settles and seals the group that counts
 * the block's animations; while the block runs, currentBlock hands out the context on top. After
 * sealing, the group's stopped calls count down to the completion. progress maps elapsed time to a
 * point on a curve, and interpolate, sum and difference work on values component by component. The
 * stack has no lock, so pushes, pops and lookups must stay on one thread.
 */
#include "platform/ui/Animation.h"

#include "platform/core/RunLoop.h"
#include "platform/ui/AnimationSupport.h"
#include "platform/ui/Layer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn::ui {

namespace {

std::vector<detail::BlockContext>& blocks() {
    static std::vector<detail::BlockContext> stack;
    return stack;
}

// x(t) and y(t) of a cubic Bézier from (0,0) to (1,1) with control points (x1,y1), (x2,y2).
double bezier(double x1, double y1, double x2, double y2, double x) {
    // The end points are 0 and 1, so the u * u * u term vanishes and t * t * t needs no factor.
    auto coord = [](double a, double b, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    double lo = 0, hi = 1, t = x;
    // Finds the t whose x(t) equals x by halving, which needs x(t) to rise steadily; control x
    // values within 0..1 ensure that. For EaseIn at x = 0.5, x(0.5) is about 0.66, too far, so hi
    // becomes 0.5 and t 0.25; x(0.25) is about 0.33, so lo becomes 0.25 and t 0.375, and so on.
    for (int i = 0; i < 40; ++i) {
        const double v = coord(x1, x2, t);
        if (std::fabs(v - x) < 1e-7) break;
        if (v < x)
            lo = t;
        else
            hi = t;
        t = (lo + hi) / 2;
    }
    return coord(y1, y2, t);
}

double mix(double a, double b, double t) {
    return a + (b - a) * t;
}

} // namespace

BasicAnimation BasicAnimation::make(std::string keyPath, std::optional<AnimatedValue> from,
                                    std::optional<AnimatedValue> to, double duration) {
    // Fields not set here keep their defaults from the struct, and the duration is stored as
    // given, unchecked.
    BasicAnimation a;
    a.keyPath = std::move(keyPath);
    a.fromValue = std::move(from);
    a.toValue = std::move(to);
    a.duration = duration;
    return a;
}

double ViewAnimation::progress(TimingFunction f, double t) {
    // Written as a negation so that NaN also gives 0. With the next line, both ends of every curve
    // are exact and the solver only sees fractions strictly between 0 and 1.
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    switch (f) {
    case TimingFunction::Linear:
        return t;
    case TimingFunction::EaseIn:
        return bezier(0.42, 0, 1, 1, t);
    case TimingFunction::EaseOut:
        return bezier(0, 0, 0.58, 1, t);
    case TimingFunction::EaseInEaseOut:
        return bezier(0.42, 0, 0.58, 1, t);
    case TimingFunction::Default:
        return bezier(0.25, 0.1, 0.25, 1, t);
    }
    return t;
}

void ViewAnimation::animate(double duration, double delay, AnimationOptions options,
                            const std::function<void()>& animations, std::function<void(bool)> completion) {
    detail::BlockContext ctx;
    // NaN, infinite and negative times all become 0.
    ctx.duration = std::isfinite(duration) ? std::max(0.0, duration) : 0.0;
    ctx.delay = std::isfinite(delay) ? std::max(0.0, delay) : 0.0;
    ctx.options = options;
    ctx.group = std::make_shared<detail::BlockGroup>();
    ctx.group->completion = std::move(completion);
    // ctx is moved onto the stack next, so this second owner keeps the group reachable after the
    // pop.
    auto group = ctx.group;
    detail::pushBlock(std::move(ctx));
    if (animations) animations();
    detail::popBlock();
    // The block has set its values: each animation now knows what it moves to.
    for (const auto& [weak, key] : group->made)
        if (auto layer = weak.lock()) layer->settleBlockAnimation(key);
    group->made.clear();
    // Until this is set, stopped only counts. Otherwise an animation ending while the block still
    // runs could bring pending to 0 and fire the completion before later animations were made.
    group->sealed = true;
    if (group->pending == 0 && group->completion) {
        // Nothing animates: the completion comes on the next turn, as finished.
        auto done = std::move(group->completion);
        // A moved-from std::function has an unspecified state; clearing it makes the test in
        // stopped reliable, so the completion cannot run twice.
        group->completion = nullptr;
        core::RunLoop::main().post([done = std::move(done)] { done(true); });
    }
}

void ViewAnimation::animate(double duration, const std::function<void()>& animations,
                            std::function<void(bool)> completion) {
    animate(duration, 0, AnimationOptions{}, animations, std::move(completion));
}

void ViewAnimation::performWithoutAnimation(const std::function<void()>& block) {
    detail::BlockContext ctx;
    // The context has no group; that is fine because currentBlock never returns a disabled one.
    ctx.disabled = true;
    detail::pushBlock(std::move(ctx));
    if (block) block();
    detail::popBlock();
}

namespace detail {

void BlockGroup::stopped(bool wasFinished) {
    // One false sticks: with three animations stopping as true, false, true, pending goes 2, 1, 0
    // and the completion gets false.
    finished = finished && wasFinished;
    if (--pending > 0 || !sealed || !completion) return;
    // Moved to a local so the callable outlives the group if the completion drops the last
    // reference to it.
    auto done = std::move(completion);
    completion = nullptr;
    done(finished);
}

const BlockContext* currentBlock() {
    auto& s = blocks();
    // Only the top counts: a disabled context hides the blocks around it, yet an animate call
    // nested inside it animates again. The pointer returned goes into the vector, so it is good
    // only until the next push or pop.
    if (s.empty() || s.back().disabled) return nullptr;
    return &s.back();
}

void pushBlock(BlockContext context) {
    blocks().push_back(std::move(context));
}

void popBlock() {
    if (!blocks().empty()) blocks().pop_back();
}

AnimatedValue interpolate(const AnimatedValue& from, const AnimatedValue& to, double t) {
    // Different kinds switch to the end value at once, even at t = 0.
    if (from.index() != to.index()) return to;
    return std::visit(
        [&](const auto& a) -> AnimatedValue {
            using T = std::decay_t<decltype(a)>;
            const T& b = std::get<T>(to);
            if constexpr (std::is_same_v<T, double>) {
                return mix(a, b, t);
            } else if constexpr (std::is_same_v<T, gfx::Point>) {
                return gfx::Point{mix(a.x, b.x, t), mix(a.y, b.y, t)};
            } else if constexpr (std::is_same_v<T, gfx::Size>) {
                return gfx::Size{mix(a.width, b.width, t), mix(a.height, b.height, t)};
            } else if constexpr (std::is_same_v<T, gfx::Rect>) {
                return gfx::Rect{mix(a.origin.x, b.origin.x, t), mix(a.origin.y, b.origin.y, t),
                                 mix(a.size.width, b.size.width, t), mix(a.size.height, b.size.height, t)};
            } else if constexpr (std::is_same_v<T, gfx::Color>) {
                return gfx::Color{mix(a.red, b.red, t), mix(a.green, b.green, t), mix(a.blue, b.blue, t),
                                  mix(a.alpha, b.alpha, t)};
            } else if constexpr (std::is_same_v<T, gfx::AffineTransform>) {
                return gfx::AffineTransform{mix(a.a, b.a, t), mix(a.b, b.b, t),   mix(a.c, b.c, t),
                                            mix(a.d, b.d, t), mix(a.tx, b.tx, t), mix(a.ty, b.ty, t)};
            } else if constexpr (std::is_same_v<T, gfx::Path>) {
                // A path pair that yields no blend shows the end path instead.
                return a.interpolated(b, t).value_or(b);
            } else {
                if (a.size() != b.size()) return b;
                T out(a.size());
                // Each element goes back through interpolate as a value of its own, so lists of
                // colours and of numbers share this loop.
                for (std::size_t i = 0; i < a.size(); ++i)
                    out[i] = std::get<typename T::value_type>(
                        interpolate(AnimatedValue(a[i]), AnimatedValue(b[i]), t));
                return out;
            }
        },
        from);
}

bool addable(const AnimatedValue& v) {
    // Relies on the order of alternatives in AnimatedValue: 0 to 5 are double to AffineTransform,
    // 6 and up the lists and the path. Reordering the variant means changing this too.
    return v.index() <= 5;
}

namespace {

// a + k * b, component by component, for addable values of the same kind.
AnimatedValue combine(const AnimatedValue& a, const AnimatedValue& b, double k) {
    if (a.index() != b.index() || !addable(a)) return a;
    return std::visit(
        [&](const auto& x) -> AnimatedValue {
            using T = std::decay_t<decltype(x)>;
            const T& y = std::get<T>(b);
            if constexpr (std::is_same_v<T, double>) {
                return x + k * y;
            } else if constexpr (std::is_same_v<T, gfx::Point>) {
                return gfx::Point{x.x + k * y.x, x.y + k * y.y};
            } else if constexpr (std::is_same_v<T, gfx::Size>) {
                return gfx::Size{x.width + k * y.width, x.height + k * y.height};
            } else if constexpr (std::is_same_v<T, gfx::Rect>) {
                return gfx::Rect{x.origin.x + k * y.origin.x, x.origin.y + k * y.origin.y,
                                 x.size.width + k * y.size.width, x.size.height + k * y.size.height};
            } else if constexpr (std::is_same_v<T, gfx::Color>) {
                return gfx::Color{x.red + k * y.red, x.green + k * y.green, x.blue + k * y.blue,
                                  x.alpha + k * y.alpha};
            } else if constexpr (std::is_same_v<T, gfx::AffineTransform>) {
                return gfx::AffineTransform{x.a + k * y.a, x.b + k * y.b,   x.c + k * y.c,
                                            x.d + k * y.d, x.tx + k * y.tx, x.ty + k * y.ty};
            } else {
                // Lists and paths never get here at run time because of the check above, but
                // std::visit needs a result for every alternative.
                return x;
            }
        },
        a);
}

} // namespace

AnimatedValue sum(const AnimatedValue& a, const AnimatedValue& b) {
    return combine(a, b, 1);
}

// Adding the difference of old and new to the new value gives back the old one: for 10 and 30 it
// is -20, and 30 + -20 = 10. Nothing is clamped, so colour components may be negative.
AnimatedValue difference(const AnimatedValue& a, const AnimatedValue& b) {
    return combine(a, b, -1);
}

} // namespace detail

} // namespace vorn::ui

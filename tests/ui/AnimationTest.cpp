/*
 * Checks how animation blocks and layer animations move the presentation value while the model
 * value already holds its final state. Each test puts a manual clock on the main run loop before
 * it animates, so advance decides both what is shown and when completions run. advance(0) gives
 * the loop a turn without moving time, which is enough to deliver pending completions. The block
 * tests use linear curves, so an expected value is a plain proportion of the elapsed time.
 */
#include "platform/core/RunLoop.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace vorn;
using namespace vorn::ui;

namespace {

double shown(const View& v) {
    return v.layer()->presentation().opacity;
}

AnimationOptions linear(bool fromCurrent = false) {
    AnimationOptions o;
    o.curve = TimingFunction::Linear;
    o.beginFromCurrentState = fromCurrent;
    return o;
}

} // namespace

TEST(BlockAnimation, ModelAtOncePresentationOnTheClock) {
    test::ManualTime time;
    auto v = View::make({0, 0, 10, 10});
    std::vector<bool> done;
    View::animate(
        1.0, 0, linear(),
        [&] {
            v->setAlpha(0);
            v->setCenter({105, 5});
        },
        [&](bool finished) { done.push_back(finished); });
    EXPECT_EQ(v->alpha(), 0);
    EXPECT_EQ(v->center(), (gfx::Point{105, 5}));
    EXPECT_NEAR(shown(*v), 1, 1e-9);
    // A quarter of the way, alpha has gone from 1 to 0.75, and the centre from x 5 towards 105 is
    // at 5 + 0.25 * 100 = 30.
    time.advance(0.25);
    EXPECT_NEAR(shown(*v), 0.75, 1e-9);
    EXPECT_NEAR(v->layer()->presentation().position.x, 30, 1e-9);
    EXPECT_TRUE(done.empty());
    time.advance(0.75);
    EXPECT_NEAR(shown(*v), 0, 1e-9);
    EXPECT_EQ(done, std::vector<bool>{true}); // once for the whole block
    EXPECT_FALSE(v->layer()->hasAnimations());
}

TEST(BlockAnimation, DelayShowsTheOldValueUntilItBegins) {
    test::ManualTime time;
    auto v = View::make();
    v->setAlpha(0.2);
    View::animate(0.5, 1.0, linear(), [&] { v->setAlpha(1); });
    time.advance(0.9);
    EXPECT_NEAR(shown(*v), 0.2, 1e-9);
    // Now at 1.25 s, which is 0.25 s into a 0.5 s fade that began at 1.0: 0.2 + 0.5 * 0.8 = 0.6.
    time.advance(0.35);
    EXPECT_NEAR(shown(*v), 0.6, 1e-9);
    time.advance(1);
    EXPECT_NEAR(shown(*v), 1, 1e-9);
}

TEST(BlockAnimation, ReplacingStopsTheOldOneAndCanBeginFromWhatIsShown) {
    struct Case {
        bool fromCurrent;
        double startsAt;
    };
    // startsAt is what shows right after the second block: 0.5 when it picks up the half-done
    // fade, 0 when it begins from the model value the first block set.
    for (const Case c : {Case{true, 0.5}, Case{false, 0.0}}) {
        test::ManualTime time;
        auto v = View::make();
        std::vector<bool> first, second;
        View::animate(
            1.0, 0, linear(), [&] { v->setAlpha(0); }, [&](bool f) { first.push_back(f); });
        time.advance(0.5);
        View::animate(
            1.0, 0, linear(c.fromCurrent), [&] { v->setAlpha(1); }, [&](bool f) { second.push_back(f); });
        EXPECT_NEAR(shown(*v), c.startsAt, 1e-9) << c.fromCurrent;
        time.advance(0); // the replaced block hears it on the next turn
        EXPECT_EQ(first, std::vector<bool>{false});
        time.advance(0.5);
        // Half of the second run gives 0.5 + 0.5 * 0.5 = 0.75 in the first case and 0 + 1 * 0.5 =
        // 0.5 in the second.
        EXPECT_NEAR(shown(*v), c.startsAt + (1 - c.startsAt) * 0.5, 1e-9);
        time.advance(0.5);
        EXPECT_EQ(second, std::vector<bool>{true});
    }
}

TEST(BlockAnimation, NoLengthOrNothingAnimatedCompletesNextTurn) {
    test::ManualTime time;
    auto v = View::make();
    std::vector<bool> running, zero, empty;
    View::animate(
        1.0, 0, linear(), [&] { v->setAlpha(0); }, [&](bool f) { running.push_back(f); });
    // A zero-length block on the same property cuts off the running fade, whose completion then
    // gets false, while its own gets true.
    View::animate(
        0, 0, linear(true), [&] { v->setAlpha(1); }, [&](bool f) { zero.push_back(f); });
    View::animate(
        0.3, [] {}, [&](bool f) { empty.push_back(f); });
    EXPECT_TRUE(zero.empty() && empty.empty()); // never inside the call
    EXPECT_NEAR(shown(*v), 1, 1e-9);            // set at once, the fade is gone
    time.advance(0);
    EXPECT_EQ(zero, std::vector<bool>{true});
    EXPECT_EQ(empty, std::vector<bool>{true});
    EXPECT_EQ(running, std::vector<bool>{false});
}

TEST(LayerAnimation, ByKeyReplaceRemoveAndStop) {
    test::ManualTime time;
    auto layer = Layer::make();
    std::vector<std::string> stops;
    auto fade = [&](const std::string& name, double from, double to) {
        BasicAnimation a = BasicAnimation::make("opacity", from, to, 2.0);
        // The name is copied because the callback runs after fade has returned; stops is shared by
        // reference and must outlive the animations.
        a.onStop = [&, name](bool f) { stops.push_back(name + (f ? ":finished" : ":stopped")); };
        return a;
    };
    layer->setOpacity(0);
    layer->addAnimation(fade("a", 1, 0), "trailerFade");
    time.advance(1);
    EXPECT_NEAR(layer->presentation().opacity, 0.5, 1e-9);
    EXPECT_EQ(layer->opacity(), 0); // the model does not move
    // The same key replaces the first fade, which reports stopped. The new one starts at the shown
    // 0.5, so a second later it is half-way to 1, at 0.75.
    layer->addAnimation(fade("b", layer->presentation().opacity, 1), "trailerFade");
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"trailerFade"});
    time.advance(1);
    EXPECT_NEAR(layer->presentation().opacity, 0.75, 1e-9);
    // The second fade ends at 1, but a finished animation no longer covers the model, so its 0
    // shows again.
    time.advance(1);
    EXPECT_NEAR(layer->presentation().opacity, 0, 1e-9);
    layer->addAnimation(fade("c", 0, 1), "x");
    layer->addAnimation(fade("d", 0, 1), "y");
    layer->removeAnimation("x");
    layer->removeAnimation("missing");
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"y"});
    layer->removeAllAnimations();
    // Three seconds exceed the 2 s length, so a removed animation that was still running would add
    // a second entry here.
    time.advance(3);
    EXPECT_EQ(stops, (std::vector<std::string>{"a:stopped", "b:finished", "c:stopped", "d:stopped"}));
}

TEST(LayerAnimation, ImplicitForShownLayersUnlessActionsAreOff) {
    test::ManualTime time;
    auto window = Window::make({0, 0, 100, 100});
    auto shape = ShapeLayer::make();
    window->layer()->addSublayer(shape);
    shape->setStrokeEnd(0.5); // in the turn it was made: no animation
    EXPECT_FALSE(shape->hasAnimations());
    // After this turn the shape counts as shown, so the next change animates: strokeEnd still
    // reads 0.5 just after being set to 1, and gets there within 0.25 s.
    time.advance(0);
    shape->setStrokeEnd(1);
    EXPECT_NEAR(shape->presentation().strokeEnd, 0.5, 1e-9);
    time.advance(0.25);
    EXPECT_NEAR(shape->presentation().strokeEnd, 1, 1e-9);
    Transaction::withoutActions([&] {
        shape->setStrokeEnd(0);
        shape->setFrame({0, 0, 10, 10});
    });
    EXPECT_FALSE(shape->hasAnimations());
    EXPECT_EQ(shape->presentation().strokeEnd, 0);
    auto v = View::make();
    window->addSubview(v);
    // This turn takes the view past the one it was added in, so newness cannot be why no animation
    // starts.
    time.advance(0);
    v->setAlpha(0.3); // a view's own layer moves only inside animation blocks
    EXPECT_FALSE(v->layer()->hasAnimations());
}

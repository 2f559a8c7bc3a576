/*
 * Checks animations by moving a manual clock and comparing what a layer shows with the value its
 * model holds. A setter changes the model at once; the presentation follows as time advances, and
 * completion callbacks run from the clock's turns. The tests go from animation blocks on views,
 * through animations added to a layer by key, to the implicit ones a layer on screen makes for
 * itself. Each test creates its ManualTime first, so that everything after it runs on that clock.
 * Advancing by zero ends the current turn without moving time.
 */
#include "platform/core/RunLoop.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using namespace vorn;
using namespace vorn::ui;

namespace {

// Reads the opacity on screen at this moment; alpha() would give the model's value, which is
// already at its end.
double shown(const View& v) {
    return v.layer()->presentation().opacity;
}

// With a linear curve the expected values are plain fractions of the elapsed time. The flag
// chooses between adding to a running animation and starting from what is shown.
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
    // A quarter of the way: the opacity is 1 - 0.25, and the centre, which began at x 5 and moves
    // by 100, is at 5 + 25 = 30.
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
    // 0.9 s is still inside the delay of 1 s, so the old alpha is shown although the model already
    // holds 1.
    time.advance(0.9);
    EXPECT_NEAR(shown(*v), 0.2, 1e-9);
    // At 1.25 s the animation has run for 0.25 of its 0.5 s, so half of the way from 0.2 to 1 is
    // done: 0.6.
    time.advance(0.35);
    EXPECT_NEAR(shown(*v), 0.6, 1e-9);
    time.advance(1);
    EXPECT_NEAR(shown(*v), 1, 1e-9);
}

TEST(BlockAnimation, ANewAnimationOfAPropertyInFlightGoesOnFromWhatIsShown) {
    // A 2 s fade-in stopped half-way by a 0.6 s fade-out: the fade-out adds its own move on top of
    // the running one, or (from the current state) runs from what is shown along its own curve.
    struct Case {
        bool fromCurrent;
        double atHalf; // 0.3 s into the fade-out
    };
    // Added on top, the fade-in at 1.3 of 2 s is still 0.35 short of its end and the fade-out is
    // at 0.5, giving -0.35 + 0.5 = 0.15. From the current state, the fade-out runs from 0.5 to 0
    // and is at 0.25 half-way.
    for (const Case c : {Case{false, -(1 - 1.3 / 2) + 0.5}, Case{true, 0.25}}) {
        test::ManualTime time;
        auto v = View::make();
        v->setAlpha(0);
        std::vector<bool> first, second;
        View::animate(
            2.0, 0, linear(), [&] { v->setAlpha(1); }, [&](bool f) { first.push_back(f); });
        time.advance(1);
        ASSERT_NEAR(shown(*v), 0.5, 1e-9);
        View::animate(
            0.6, 0, linear(c.fromCurrent), [&] { v->setAlpha(0); }, [&](bool f) { second.push_back(f); });
        EXPECT_NEAR(shown(*v), 0.5, 1e-9) << "no jump, from current state: " << c.fromCurrent;
        time.advance(0.3);
        EXPECT_NEAR(shown(*v), c.atHalf, 1e-9) << c.fromCurrent;
        // 0.31 and not 0.3, so that the clock is clearly past the end of the fade-out. The fade-in
        // has until 2 s, so its callback must still be silent.
        time.advance(0.31);
        EXPECT_NEAR(shown(*v), 0, 1e-9) << c.fromCurrent;
        EXPECT_EQ(second, std::vector<bool>{true});
        EXPECT_TRUE(first.empty()) << "the fade-in ends at its own time";
        time.advance(0.4);
        EXPECT_EQ(first, std::vector<bool>{true}) << c.fromCurrent;
        EXPECT_NEAR(shown(*v), 0, 1e-9);
        EXPECT_FALSE(v->layer()->hasAnimations());
    }
}

TEST(BlockAnimation, TheDefaultCurveEasesInAndOut) {
    test::ManualTime time;
    auto v = View::make();
    View::animate(1.0, [&] { v->setAlpha(0); });
    time.advance(0.25);
    // The expected figure is rounded to five places, hence the wider tolerance.
    EXPECT_NEAR(shown(*v), 1 - 0.12916, 1e-4); // a quarter of the time, an eighth of the way
}

TEST(BlockAnimation, NoLengthOrNothingAnimatedCompletesNextTurn) {
    test::ManualTime time;
    auto v = View::make();
    std::vector<bool> running, zero, empty;
    View::animate(
        1.0, 0, linear(), [&] { v->setAlpha(0); }, [&](bool f) { running.push_back(f); });
    // With no length and starting from the current state, this replaces the running fade, whose
    // callback therefore gets false below.
    View::animate(
        0, 0, linear(true), [&] { v->setAlpha(1); }, [&](bool f) { zero.push_back(f); });
    View::animate(
        0.3, [] {}, [&](bool f) { empty.push_back(f); });
    EXPECT_TRUE(zero.empty() && empty.empty()); // never inside the call
    EXPECT_NEAR(shown(*v), 1, 1e-9);            // set at once, the fade is gone
    // Runs the posted completions without any time passing.
    time.advance(0);
    EXPECT_EQ(zero, std::vector<bool>{true});
    EXPECT_EQ(empty, std::vector<bool>{true});
    EXPECT_EQ(running, std::vector<bool>{false});
}

TEST(LayerAnimation, ByKeyReplaceRemoveAndStop) {
    test::ManualTime time;
    auto layer = Layer::make();
    std::vector<std::string> stops;
    // Builds a 2 s opacity animation that records how it ended. The name is captured by copy
    // because the parameter is gone by the time onStop is called; stops is captured by reference
    // and outlives the layer's use of it.
    auto fade = [&](const std::string& name, double from, double to) {
        BasicAnimation a = BasicAnimation::make("opacity", from, to, 2.0);
        a.onStop = [&, name](bool f) { stops.push_back(name + (f ? ":finished" : ":stopped")); };
        return a;
    };
    layer->setOpacity(0);
    layer->addAnimation(fade("a", 1, 0), "trailerFade");
    time.advance(1);
    EXPECT_NEAR(layer->presentation().opacity, 0.5, 1e-9);
    EXPECT_EQ(layer->opacity(), 0); // the model does not move
    // The same key replaces "a", which reports that it was stopped. "b" starts from the 0.5 shown,
    // so one second later it is half-way to 1, at 0.75.
    layer->addAnimation(fade("b", layer->presentation().opacity, 1), "trailerFade");
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"trailerFade"});
    time.advance(1);
    EXPECT_NEAR(layer->presentation().opacity, 0.75, 1e-9);
    time.advance(1);
    // "b" has ended and was not written to the model, so the layer shows the model's 0 again.
    EXPECT_NEAR(layer->presentation().opacity, 0, 1e-9);
    layer->addAnimation(fade("c", 0, 1), "x");
    layer->addAnimation(fade("d", 0, 1), "y");
    layer->removeAnimation("x");
    // Removing a key that is not there changes nothing and calls nothing.
    layer->removeAnimation("missing");
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"y"});
    layer->removeAllAnimations();
    // Goes past the 2 s the removed animations would have taken, to show that none of them reports
    // a second time.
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
    // Ends the turn in which the layer was added; from here on its changes animate.
    time.advance(0);
    shape->setStrokeEnd(1);
    EXPECT_NEAR(shape->presentation().strokeEnd, 0.5, 1e-9);
    time.advance(0.25);
    EXPECT_NEAR(shape->presentation().strokeEnd, 1, 1e-9);
    // Besides setting values without animation, this is done to a layer whose animation has just
    // ended, so nothing old can hide a new one.
    Transaction::withoutActions([&] {
        shape->setStrokeEnd(0);
        shape->setFrame({0, 0, 10, 10});
    });
    EXPECT_FALSE(shape->hasAnimations());
    EXPECT_EQ(shape->presentation().strokeEnd, 0);
    auto v = View::make();
    window->addSubview(v);
    time.advance(0);
    v->setAlpha(0.3); // a view's own layer moves only inside animation blocks
    EXPECT_FALSE(v->layer()->hasAnimations());
}

TEST(LayerAnimation, ImplicitForGradientsShadowsAndShapesToo) {
    // Half-way through the implicit 0.25 s on the platform's default curve.
    const double p = ViewAnimation::progress(TimingFunction::Default, 0.5);
    // One property per case: make builds the layer, change sets the property, and probe reads a
    // single number out of the presentation, which must go from `from` to `to`.
    struct Case {
        const char* what;
        std::function<std::shared_ptr<Layer>()> make;
        std::function<void(Layer&)> change;
        std::function<double(const LayerState&)> probe;
        double from, to;
    };
    // Returned as a pointer to the base class, so that all three makers fit the one function type
    // in Case.
    auto gradient = [] {
        auto g = GradientLayer::make();
        g->setColors({gfx::Color::black(), gfx::Color::whiteColor()});
        g->setLocations({0, 1});
        return std::shared_ptr<Layer>(g);
    };
    auto shape = [] {
        auto s = ShapeLayer::make();
        s->setPath(gfx::Path::rect({0, 0, 10, 10}));
        s->setStrokeColor(gfx::Color::rgba(1, 0, 0));
        return std::shared_ptr<Layer>(s);
    };
    auto plain = [] { return Layer::make(); };
    const Case cases[] = {
        {"gradient colours", gradient,
         [](Layer& l) {
             // The cast holds because this change is paired with the gradient maker in the same
             // row; the other casts below rely on their rows in the same way.
             static_cast<GradientLayer&>(l).setColors({gfx::Color::whiteColor(), gfx::Color::black()});
         },
         [](const LayerState& s) { return s.colors.at(0).red; }, 0, 1},
        {"gradient locations", gradient,
         [](Layer& l) {
             static_cast<GradientLayer&>(l).setLocations({0.5, 1});
         },
         [](const LayerState& s) { return s.locations.at(0); }, 0, 0.5},
        {"shadow opacity", plain, [](Layer& l) { l.setShadowOpacity(1); },
         [](const LayerState& s) { return s.shadowOpacity; }, 0, 1},
        {"shadow offset", plain,
         [](Layer& l) {
             // Nothing set the offset before, so the -3 this case starts from is the height a
             // fresh layer has.
             l.setShadowOffset({0, 5});
         },
         [](const LayerState& s) { return s.shadowOffset.height; }, -3, 5},
        {"shadow colour", plain, [](Layer& l) { l.setShadowColor(gfx::Color::whiteColor()); },
         [](const LayerState& s) { return s.shadowColor.green; }, 0, 1},
        {"shape path", shape,
         [](Layer& l) {
             static_cast<ShapeLayer&>(l).setPath(gfx::Path::rect({0, 0, 30, 10}));
         },
         [](const LayerState& s) { return s.path->bounds().width(); }, 10, 30},
        {"stroke colour", shape,
         [](Layer& l) { static_cast<ShapeLayer&>(l).setStrokeColor(gfx::Color::rgba(0, 0, 1)); },
         [](const LayerState& s) { return s.strokeColor->blue; }, 0, 1},
    };
    for (const Case& c : cases) {
        // A new clock and window for each case, so no animation carries over to the next.
        test::ManualTime time;
        auto window = Window::make({0, 0, 100, 100});
        auto layer = c.make();
        window->layer()->addSublayer(layer);
        time.advance(0); // on screen from here on
        c.change(*layer);
        // Paths measure to 1/256 of a point.
        EXPECT_NEAR(c.probe(layer->presentation()), c.from, 0.005) << c.what;
        // Half of the 0.25 s, the point for which p was worked out; the second step reaches the
        // end.
        time.advance(0.125);
        EXPECT_NEAR(c.probe(layer->presentation()), c.from + (c.to - c.from) * p, 0.005) << c.what;
        time.advance(0.125);
        EXPECT_NEAR(c.probe(layer->presentation()), c.to, 0.005) << c.what;
    }
}

TEST(LayerAnimation, ALayerFirstShownAsItIsFramedAppearsWithoutAnimation) {
    // Made in an earlier turn, away from any window: its first frame on screen is not animated.
    test::ManualTime time;
    auto window = Window::make({0, 0, 100, 100});
    auto ring = Layer::make();
    auto progress = ShapeLayer::make();
    // The shape sits inside a layer that is in no window, so the turn that ends next does not
    // count as having shown it.
    ring->addSublayer(progress);
    time.advance(0);
    window->layer()->addSublayer(ring);
    // Set in the same turn in which the parent joins the window, so the frame and the stroke
    // appear at once.
    progress->setFrame({10, 10, 50, 50});
    progress->setStrokeEnd(0.5);
    EXPECT_FALSE(progress->hasAnimations());
    EXPECT_EQ(progress->presentation().bounds.size, (gfx::Size{50, 50}));
    time.advance(0);
    progress->setStrokeEnd(1); // shown now: its changes animate
    EXPECT_NEAR(progress->presentation().strokeEnd, 0.5, 1e-9);
}

TEST(LayerAnimation, ABasicAnimationWithoutATimingFunctionRunsEvenly) {
    test::ManualTime time;
    auto layer = Layer::make();
    layer->addAnimation(BasicAnimation::make("opacity", 0.0, 1.0, 1.0), "fade");
    // A quarter of the time gives exactly a quarter of the way; an easing curve would give another
    // value here.
    time.advance(0.25);
    EXPECT_NEAR(layer->presentation().opacity, 0.25, 1e-9);
}

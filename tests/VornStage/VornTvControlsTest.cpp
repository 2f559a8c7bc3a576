/*
 * Checks a button and a seekbar made from their module definitions, both by their layer properties
 * and by pixels rendered from a black window. update() applies props in order and calls the
 * after-props hook where the definition has one. The button has it and redraws its chrome there,
 * as well as in layout passes; the seekbar has none, so its setters ask for layout and the layers
 * change when that pass runs. pixel() always lays the window out before rendering. A view shows up
 * in pixels only once the test has added it to the window.
 */
#include "VornStage/VornTvButtonView.h"
#include "VornStage/VornTvControlsModule.h"
#include "VornStage/VornTvSeekbarView.h"
#include "platform/script/AppContext.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace vorn;
using gfx::Color;
using gfx::Rect;

namespace {

// Colours as one number with alpha in the highest byte, then red, green and blue. They are doubles
// because 0xFFFF0000 is 4294901760, beyond a signed 32-bit integer, and a double holds it exactly.
const double kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

std::vector<std::string> propNames(const script::ViewDefinition& v) {
    std::vector<std::string> out;
    for (const auto& p : v.props)
        out.push_back(p.name);
    return out;
}

// The controls as the framework makes and updates them, in a window of black.
class VornTvControlsTest : public testing::Test {
protected:
    // Both views are made but stay outside the window, so a test about one of them is not drawn
    // over by the other.
    VornTvControlsTest() {
        window->setBackgroundColor(Color::black());
        button = std::dynamic_pointer_cast<VornTvButtonView>(buttonView().make(context));
        seekbar = std::dynamic_pointer_cast<VornTvSeekbarView>(seekbarView().make(context));
    }
    const script::ViewDefinition& buttonView() const { return *buttonModule.viewDefinition(); }
    const script::ViewDefinition& seekbarView() const { return *seekbarModule.viewDefinition(); }

    // One update from the script: the props in order, then the hook if the view has one.
    static void update(const script::ViewDefinition& def, script::ModuleView& view,
                       const std::vector<std::pair<std::string, core::Value>>& props) {
        // A pair list keeps the order as written. An undeclared name ends this function before the
        // hook runs, while a rejected value only records a failure.
        for (const auto& [name, value] : props) {
            std::string why;
            const script::PropDefinition* prop = def.findProp(name);
            ASSERT_TRUE(prop) << name;
            EXPECT_TRUE(prop->apply(view, value, why)) << name << why;
        }
        if (def.afterPropsUpdated) def.afterPropsUpdated(view);
    }
    Color pixel(int x, int y) {
        // Without this pass the render would show frames and colours from before the last change.
        // At scale 1 a point is a pixel, so tests can use layout coordinates.
        window->layoutPass();
        return Color::fromPremultipliedArgb(ui::Compositor::render(*window, 1)->pixelAt(x, y));
    }
    // Blended colours are rounded to 8 bits a channel, a step of about 0.004, so they are compared
    // within 0.01.
    static void expectNear(const Color& got, const Color& want) {
        EXPECT_NEAR(got.red, want.red, 0.01);
        EXPECT_NEAR(got.green, want.green, 0.01);
        EXPECT_NEAR(got.blue, want.blue, 0.01);
        EXPECT_NEAR(got.alpha, want.alpha, 0.01);
    }

    std::shared_ptr<script::AppContext> context = script::AppContext::make(nullptr);
    // The module is a temporary and is gone once its definition has been taken; the definition is
    // what the views are made from later.
    script::ModuleDefinition buttonModule = VornTvButtonModule(context).definition();
    script::ModuleDefinition seekbarModule = VornTvSeekbarModule(context).definition();
    std::shared_ptr<VornTvButtonView> button;
    std::shared_ptr<VornTvSeekbarView> seekbar;
    std::shared_ptr<ui::Window> window = ui::Window::make({0, 0, 200, 60});
};

TEST_F(VornTvControlsTest, ModulesDeclareTheirViews) {
    EXPECT_EQ(buttonModule.name(), "VornTvButton");
    EXPECT_EQ(buttonView().events, (std::vector<std::string>{"onVornPress", "onVornFocus"}));
    EXPECT_EQ(propNames(buttonView()),
              (std::vector<std::string>{"restFill", "focusFill", "restBorder", "focusBorder", "borderWidth",
                                        "radius", "focusScale", "swapContent", "preferredFocus", "disabled",
                                        "nextFocusUpTag", "nextFocusDownTag", "nextFocusLeftTag",
                                        "nextFocusRightTag"}));
    EXPECT_TRUE(buttonView().afterPropsUpdated);
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->eventSender("onVornPress"));
    EXPECT_TRUE(button->eventSender("onVornFocus"));

    EXPECT_EQ(seekbarModule.name(), "VornTvSeekbar");
    EXPECT_EQ(seekbarView().events, std::vector<std::string>{"onVornFocus"});
    EXPECT_EQ(propNames(seekbarView()), (std::vector<std::string>{"progress", "trackColor", "fillColor",
                                                                  "knobColor", "restFillColor"}));
    // Without a hook, each seekbar setter has to request the layout that shows its value.
    EXPECT_FALSE(seekbarView().afterPropsUpdated);
    ASSERT_TRUE(seekbar);
    EXPECT_TRUE(seekbar->eventSender("onVornFocus"));

    // The focus functions take the view alone, resolve with no value and change nothing.
    struct {
        const script::ViewDefinition& def;
        script::ModuleView& view;
        const char* name;
    } functions[] = {{buttonView(), *button, "requestButtonFocus"},
                     {seekbarView(), *seekbar, "requestSeekbarFocus"}};
    for (auto& f : functions) {
        ASSERT_EQ(f.def.asyncFunctions.size(), 1u);
        const auto* fn = f.def.findAsyncFunction(f.name);
        ASSERT_TRUE(fn) << f.name;
        std::optional<core::Value> result("unset");
        std::string why;
        EXPECT_TRUE(fn->call(f.view, {}, result, why)) << why;
        EXPECT_FALSE(result); // resolves with undefined
        // One argument is already too many: the call reports failure instead of ignoring it.
        EXPECT_FALSE(fn->call(f.view, {core::Value(1)}, result, why));
    }
}

TEST_F(VornTvControlsTest, AButtonNeverSetHasAClearSquareChromeAndLeavesItsChildren) {
    auto a = ui::View::make(), b = ui::View::make();
    // Two different values, neither 0 nor 1, so that a swap of the children would be noticed.
    a->setAlpha(0.3);
    b->setAlpha(0.4);
    button->addSubview(a);
    button->addSubview(b);
    button->setFrame({10, 10, 60, 40});
    window->addSubview(button);
    window->layoutPass();
    const auto& chrome = *button->chromeLayer();
    // The chrome stays first in the list even though both children were added after the button was
    // made.
    EXPECT_EQ(button->layer()->sublayers().at(0).get(), &chrome); // below every child
    EXPECT_EQ(chrome.zPosition(), -1);
    EXPECT_EQ(chrome.frame(), Rect(0, 0, 60, 40));
    EXPECT_EQ(chrome.backgroundColor(), Color::clear());
    EXPECT_EQ(chrome.borderWidth(), 0);
    EXPECT_EQ(chrome.cornerRadius(), 0);
    EXPECT_EQ(a->alpha(), 0.3);
    EXPECT_EQ(b->alpha(), 0.4);
    EXPECT_EQ(pixel(40, 30), Color::black());
}

TEST_F(VornTvControlsTest, ChromeFollowsThePropsAtTheEndOfEachUpdate) {
    button->setFrame({10, 10, 60, 40});
    window->addSubview(button);
    EXPECT_EQ(pixel(40, 30), Color::black());
    ui::Transaction::flush(); // the chrome has been shown: only switched-off actions keep it from animating

    // The setters only store.
    const script::PropDefinition* fill = buttonView().findProp("restFill");
    std::string why;
    // Applied without the hook, so the field changes while the layer keeps its old colour until
    // the next update or layout.
    ASSERT_TRUE(fill->apply(*button, core::Value(kRed), why));
    EXPECT_EQ(button->restFill, Color::rgba(1, 0, 0));
    EXPECT_EQ(button->chromeLayer()->backgroundColor(), Color::clear());

    update(buttonView(), *button,
           {{"restFill", kRed}, {"restBorder", kBlue}, {"borderWidth", 2}, {"radius", 8}});
    const auto& chrome = *button->chromeLayer();
    EXPECT_EQ(chrome.backgroundColor(), Color::rgba(1, 0, 0));
    EXPECT_EQ(chrome.borderColor(), Color::rgba(0, 0, 1));
    EXPECT_EQ(chrome.borderWidth(), 2);
    EXPECT_EQ(chrome.cornerRadius(), 8);
    EXPECT_FALSE(chrome.hasAnimations());
    // On screen: a 2-point blue border round a red fill, the corners cut by the radius.
    EXPECT_EQ(pixel(40, 30), Color::rgba(1, 0, 0));
    // The button covers x 10 to 70 and y 10 to 50. Rows 10 and 11 are border and row 12 is fill;
    // column 69 is the last one on the right.
    EXPECT_EQ(pixel(40, 10), Color::rgba(0, 0, 1));
    EXPECT_EQ(pixel(40, 11), Color::rgba(0, 0, 1));
    EXPECT_EQ(pixel(40, 12), Color::rgba(1, 0, 0));
    EXPECT_EQ(pixel(69, 30), Color::rgba(0, 0, 1));
    // The corner circle has its centre at (18, 18) and radius 8. This pixel's middle is about 10.6
    // away, so the window shows through.
    EXPECT_EQ(pixel(10, 10), Color::black());

    // A colour sent as none is clear; a number sent as none its default.
    update(buttonView(), *button, {{"restFill", core::Value()}, {"borderWidth", core::Value()}});
    EXPECT_EQ(chrome.backgroundColor(), Color::clear());
    EXPECT_EQ(chrome.borderWidth(), 0);
    EXPECT_EQ(pixel(40, 30), Color::black());
    // The border colour is still blue, but with a width of 0 it covers nothing.
    EXPECT_EQ(pixel(40, 10), Color::black());

    // A layout pass draws the fields too, and the chrome follows a new size.
    button->restFill = Color::rgba(0, 1, 0);
    button->setFrame({10, 10, 100, 40});
    EXPECT_EQ(pixel(100, 30), Color::rgba(0, 1, 0));
    EXPECT_EQ(chrome.frame(), Rect(0, 0, 100, 40));
}

TEST_F(VornTvControlsTest, SwapShowsTheFirstChildAndHidesTheSecond) {
    auto a = ui::View::make(), b = ui::View::make(), c = ui::View::make();
    for (auto& v : {a, b, c})
        v->setAlpha(0.5);
    button->addSubview(a);
    // The flag is kept although there is nothing to swap yet, which is why adding the second child
    // below takes effect without another update.
    update(buttonView(), *button, {{"swapContent", true}});
    EXPECT_EQ(a->alpha(), 0.5); // one child: nothing happens

    button->addSubview(b); // a child mounted later is swapped at once
    EXPECT_EQ(a->alpha(), 1);
    EXPECT_EQ(b->alpha(), 0);
    button->addSubview(c);
    // The swap touches the first two children only.
    EXPECT_EQ(c->alpha(), 0.5);

    update(buttonView(), *button, {{"swapContent", false}});
    a->setAlpha(0.2);
    // A layout pass and an empty update, which runs just the hook, are the two moments at which a
    // swap still in force would set the alphas again.
    button->layoutIfNeeded();
    update(buttonView(), *button, {});
    EXPECT_EQ(a->alpha(), 0.2); // no longer swapped: the children keep what they have
    // Switching the swap off does not bring the hidden child back; its alpha stays 0 until someone
    // sets it.
    EXPECT_EQ(b->alpha(), 0);
}

TEST_F(VornTvControlsTest, FocusPropsAreStoredOrIgnoredAndShowNothing) {
    auto a = ui::View::make(), b = ui::View::make();
    button->addSubview(a);
    button->addSubview(b);
    button->setFrame({10, 10, 60, 40});
    window->addSubview(button);
    update(buttonView(), *button,
           {{"focusFill", kRed},
            {"focusBorder", kGreen},
            {"focusScale", 1.2},
            {"preferredFocus", true},
            {"disabled", true},
            {"nextFocusUpTag", 3},
            {"nextFocusDownTag", 4},
            {"nextFocusLeftTag", 5},
            {"nextFocusRightTag", 6}});
    EXPECT_EQ(button->focusFill, Color::rgba(1, 0, 0));
    EXPECT_EQ(button->focusBorder, Color::rgba(0, 1, 0));
    EXPECT_EQ(button->focusScale, 1.2);
    EXPECT_TRUE(button->preferredFocus);
    EXPECT_TRUE(button->disabled);
    // The focus colours are stored, but the chrome is drawn from the rest colours, and those were
    // not set here.
    EXPECT_EQ(button->chromeLayer()->backgroundColor(), Color::clear());
    EXPECT_EQ(button->chromeLayer()->borderWidth(), 0);
    EXPECT_TRUE(button->transform().isIdentity());
    EXPECT_EQ(a->alpha(), 1);
    EXPECT_EQ(b->alpha(), 1);
    EXPECT_EQ(pixel(40, 30), Color::black());

    update(buttonView(), *button, {{"focusScale", core::Value()}, {"disabled", core::Value()}});
    // Null brings back the defaults, a scale of 1 and not disabled, instead of keeping 1.2 and
    // true.
    EXPECT_EQ(button->focusScale, 1);
    EXPECT_FALSE(button->disabled);
}

TEST_F(VornTvControlsTest, SeekbarTrackFillAndHiddenKnob) {
    struct Case {
        core::Value progress;
        double fillW;
    };
    seekbar->setFrame({0, 0, 200, 20});
    // Progress is clamped to 0 to 1, with null and NaN counting as 0. One seekbar runs through all
    // the cases, so null after 1.7 has to bring the fill from 200 back to 0 and not leave it.
    for (const Case& c : {Case{0.5, 100}, Case{-0.2, 0}, Case{1.7, 200}, Case{core::Value(), 0},
                          Case{std::nan(""), 0}, Case{INFINITY, 200}, Case{-INFINITY, 0}}) {
        update(seekbarView(), *seekbar, {{"progress", c.progress}});
        EXPECT_TRUE(seekbar->needsLayout());
        seekbar->layoutIfNeeded();
        const auto& track = *seekbar->trackLayer();
        // A 3-point bar centred in 20 points: (20 - 3) / 2 = 8.5.
        EXPECT_EQ(track.frame(), Rect(0, 8.5, 200, 3));
        EXPECT_EQ(track.cornerRadius(), 1.5);
        EXPECT_TRUE(track.masksToBounds());
        EXPECT_EQ(track.backgroundColor(), Color::whiteColor().withAlpha(0.2));
        EXPECT_EQ(seekbar->fillLayer()->superlayer().get(), &track);
        // The fill lies inside the track and is measured from it, so its y is 0. The track clips
        // it, which gives the fill's ends the track's rounding.
        EXPECT_EQ(seekbar->fillLayer()->frame(), Rect(0, 0, c.fillW, 3));
        EXPECT_EQ(seekbar->fillLayer()->backgroundColor(), Color::whiteColor().withAlpha(0.85));
        const auto& knob = *seekbar->knobLayer();
        // Centred on the end of the fill, so it reaches 6 points past the left edge at progress 0.
        // It is placed even while hidden.
        EXPECT_EQ(knob.frame(), Rect(c.fillW - 6, 4, 12, 12));
        EXPECT_EQ(knob.cornerRadius(), 6);
        EXPECT_EQ(knob.backgroundColor(), Color::whiteColor());
        EXPECT_TRUE(knob.isHidden());
    }
}

TEST_F(VornTvControlsTest, SeekbarColoursOnScreen) {
    seekbar->setFrame({0, 20, 200, 20});
    window->addSubview(seekbar);
    update(seekbarView(), *seekbar, {{"progress", 0.25}});
    // The fill over the track over black, then the bare track; the hidden knob shows nothing.
    expectNear(pixel(25, 30), Color::white(0.88));
    expectNear(pixel(150, 30), Color::white(0.2));
    // This point is above the track but inside the knob's circle, centred at (50, 30) with radius
    // 6, so a visible knob would paint it.
    EXPECT_EQ(pixel(50, 25), Color::black());

    // The fill is drawn in the rest colour; "fillColor" is stored only; none keeps a colour.
    update(seekbarView(), *seekbar, {{"restFillColor", kRed}, {"fillColor", kGreen}, {"trackColor", kBlue}});
    EXPECT_EQ(seekbar->fillColor, Color::rgba(0, 1, 0));
    EXPECT_EQ(pixel(25, 30), Color::rgba(1, 0, 0));
    EXPECT_EQ(pixel(150, 30), Color::rgba(0, 0, 1));
    // Unlike the button's fill, which null makes clear, the seekbar's colours stay as they were.
    update(seekbarView(), *seekbar, {{"trackColor", core::Value()}, {"restFillColor", core::Value()}});
    EXPECT_EQ(pixel(150, 30), Color::rgba(0, 0, 1));
    EXPECT_EQ(pixel(25, 30), Color::rgba(1, 0, 0));
    update(seekbarView(), *seekbar, {{"knobColor", kGreen}});
    EXPECT_TRUE(seekbar->needsLayout());
    // The knob colour reaches its layer in this pass, and the knob remains hidden in the new
    // colour.
    window->layoutPass();
    EXPECT_EQ(seekbar->knobLayer()->backgroundColor(), Color::rgba(0, 1, 0));
    EXPECT_EQ(pixel(50, 25), Color::black());
}

} // namespace

/*
 * Makes a hero view from its module definition and checks how models, props and size changes reach
 * its two stacked layers. A model with a new id, or no model, goes into the layer that is not in
 * front, which fades in over 0.16 s as the other fades out; the same id rebuilds the front layer
 * in place. Colours and the top inset are stored until the next build, whereas hiding the credits
 * acts at once on the credits view that exists. A manual clock steps the fades, and the last test
 * renders a window to check blended pixels.
 */
#include "VornStage/VornHeroView.h"
#include "VornStage/VornHeroModule.h"
#include "platform/script/AppContext.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vorn;
using gfx::Color;

namespace {

// The opacity as drawn at this moment. alpha() already holds the target while a fade runs, so
// checks in mid-fade read this instead.
double shown(const std::shared_ptr<ui::View>& v) {
    return v->layer()->presentation().opacity;
}

// The hero as the framework makes it, driven through its module definition.
class VornHeroViewTest : public testing::Test {
protected:
    VornHeroViewTest() {
        // The member initialisers below run before this body, so definition and context are ready
        // here. The cast yields null if the definition makes another type of view.
        hero = std::dynamic_pointer_cast<VornHeroView>(definition.viewDefinition()->make(context));
        window->setBackgroundColor(Color::black());
    }

    // Text that does not parse is reported and then passed on as a null value, which the hero
    // takes as no model.
    bool setModel(const std::string& json, bool animated, std::string* error = nullptr) {
        auto model = core::Value::fromJson(json);
        EXPECT_TRUE(model) << json;
        return setModel(model.value_or(core::Value()), core::Value(animated), error);
    }
    bool setModel(const core::Value& model, const core::Value& animated, std::string* error = nullptr) {
        std::string why;
        // Starts with a value on purpose, so the check below fails if a successful call leaves the
        // result untouched.
        std::optional<core::Value> result("unset");
        bool ok = definition.viewDefinition()
                      ->findAsyncFunction("setModel")
                      ->call(*hero, {model, animated}, result, why);
        if (ok) {
            EXPECT_FALSE(result); // resolves with undefined
        }
        if (error) *error = why;
        return ok;
    }
    // The name must be a declared prop and the text valid JSON, since the results of the lookup
    // and the parse are dereferenced directly.
    void setProp(const std::string& name, const std::string& json) {
        std::string why;
        EXPECT_TRUE(
            definition.viewDefinition()->findProp(name)->apply(*hero, *core::Value::fromJson(json), why))
            << why;
    }
    // A hero of 1000 x 600, laid out.
    void place() {
        hero->setFrame({0, 0, 1000, 600});
        hero->layoutIfNeeded();
    }
    const std::shared_ptr<ui::View>& layer(int i) const { return hero->heroLayers()[i]; }
    const std::shared_ptr<ui::View>& frontLayer() const { return layer(hero->frontIndex()); }
    // Relies on the title label being the first view of a build. at(0) throws for a layer with
    // nothing built in it, and a first view of another kind gives an empty string.
    std::string frontTitle() const {
        auto title = std::dynamic_pointer_cast<ui::Label>(frontLayer()->subviews().at(0));
        return title ? title->text() : "";
    }
    Color pixel(int x, int y) {
        // The hero builds its content during layout, so a layout pass has to come before
        // rendering. Scale 1 makes one pixel one point, and frames can be used as pixel
        // coordinates.
        window->layoutPass();
        return Color::fromPremultipliedArgb(ui::Compositor::render(*window, 1)->pixelAt(x, y));
    }

    std::shared_ptr<script::AppContext> context = script::AppContext::make(nullptr);
    // Takes context, so it has to stay declared after it.
    script::ModuleDefinition definition = VornHeroModule(context).definition();
    std::shared_ptr<VornHeroView> hero;
    std::shared_ptr<ui::Window> window = ui::Window::make({0, 0, 200, 120});
};

const char* kCreditsModel =
    R"({"id": "a", "title": "Dune", "showCredits": true, "cast": [{"name": "Paul", "detail": "Duke"}]})";

TEST_F(VornHeroViewTest, ModuleDeclaresThreePropsAndSetModel) {
    EXPECT_EQ(definition.name(), "VornHero");
    const auto& view = *definition.viewDefinition();
    std::vector<std::string> props;
    for (const auto& p : view.props)
        props.push_back(p.name);
    EXPECT_EQ(props, (std::vector<std::string>{"colors", "topInset", "creditsHidden"}));
    ASSERT_EQ(view.asyncFunctions.size(), 1u);
    EXPECT_EQ(view.asyncFunctions[0].name, "setModel");
    EXPECT_TRUE(view.events.empty());
    EXPECT_FALSE(view.afterPropsUpdated);
}

TEST_F(VornHeroViewTest, StartsEmptyAndTakesNoTouches) {
    ASSERT_TRUE(hero);
    EXPECT_TRUE(hero->clipsToBounds());
    EXPECT_FALSE(hero->isUserInteractionEnabled());
    ASSERT_EQ(hero->subviews().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(hero->subviews()[i], layer(i)); // layer 1 above layer 0
        EXPECT_EQ(layer(i)->alpha(), 0);
        EXPECT_EQ(layer(i)->frame(), gfx::Rect());
        EXPECT_TRUE(layer(i)->subviews().empty());
    }
    // Layer 0 counts as the front one although it is empty, which is why the first model goes into
    // layer 1.
    EXPECT_EQ(hero->frontIndex(), 0);
    EXPECT_FALSE(hero->shownModelId());
    EXPECT_EQ(hero->colors, HeroColorsRecord{});
    EXPECT_EQ(hero->topInset, 18);
}

TEST_F(VornHeroViewTest, FirstModelFadesInLayerOne) {
    test::ManualTime time;
    place();
    EXPECT_EQ(layer(0)->frame(), hero->bounds());
    EXPECT_EQ(layer(1)->frame(), hero->bounds());
    ASSERT_TRUE(setModel(R"({"id": "a", "title": "Dune"})", true));
    // Front index, id and alpha are final before any time has passed, while the drawn opacity is
    // still 0 and takes two steps of 0.08 s to reach 1.
    EXPECT_EQ(hero->frontIndex(), 1);
    EXPECT_EQ(hero->shownModelId(), std::optional<std::string>("a"));
    EXPECT_EQ(frontTitle(), "Dune");
    EXPECT_EQ(layer(1)->alpha(), 1);
    EXPECT_EQ(layer(0)->alpha(), 0);
    EXPECT_NEAR(shown(layer(1)), 0, 1e-9);
    time.advance(0.08);
    EXPECT_NEAR(shown(layer(1)), 0.5, 1e-9); // the ease's midpoint
    time.advance(0.08);
    EXPECT_NEAR(shown(layer(1)), 1, 1e-9);
    EXPECT_FALSE(layer(1)->layer()->hasAnimations());
}

TEST_F(VornHeroViewTest, SameIdRebuildsTheFrontLayerInPlace) {
    test::ManualTime time;
    place();
    ASSERT_TRUE(setModel(R"({"id": "a", "title": "Dune"})", false));
    // A copy of the list keeps the old views alive, so a newly built title cannot reuse the
    // address of the old one and upset the comparison below.
    auto before = layer(1)->subviews();
    // Asks for animation to show that the flag has no effect while the id stays the same.
    ASSERT_TRUE(setModel(R"({"id": "a", "title": "Dune: Part Two"})", true));
    EXPECT_EQ(hero->frontIndex(), 1);
    EXPECT_EQ(frontTitle(), "Dune: Part Two");
    EXPECT_NE(layer(1)->subviews().at(0), before.at(0)); // built anew, not patched
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(layer(i)->layer()->hasAnimations());
    EXPECT_EQ(layer(1)->alpha(), 1);
    EXPECT_EQ(layer(0)->alpha(), 0);
}

TEST_F(VornHeroViewTest, NoModelFadesToAnEmptyLayerAndForgetsTheId) {
    test::ManualTime time;
    place();
    ASSERT_TRUE(setModel(R"({"id": "a", "title": "Dune"})", false));
    // A null model swaps the layers just as a new id does. Forgetting the id matters for the last
    // step: if "a" were still remembered, the model would be rebuilt in place, without a fade.
    ASSERT_TRUE(setModel(core::Value(), core::Value(false)));
    EXPECT_EQ(hero->frontIndex(), 0);
    EXPECT_FALSE(hero->shownModelId());
    EXPECT_TRUE(layer(0)->subviews().empty());
    EXPECT_EQ(layer(0)->alpha(), 1);
    EXPECT_EQ(layer(1)->alpha(), 0);
    EXPECT_FALSE(layer(1)->subviews().empty()); // the outgoing layer keeps its views until rebuilt

    // The id shown before comes in again with a crossfade.
    ASSERT_TRUE(setModel(R"({"id": "a", "title": "Dune"})", true));
    EXPECT_EQ(hero->frontIndex(), 1);
    EXPECT_TRUE(layer(1)->layer()->hasAnimations());
    EXPECT_TRUE(layer(0)->layer()->hasAnimations());
}

TEST_F(VornHeroViewTest, NewIdDuringACrossfadeTurnsItBackFromWhatIsShown) {
    test::ManualTime time;
    place();
    ASSERT_TRUE(setModel(R"({"id": "a", "title": "A"})", true));
    time.advance(0.08);
    ASSERT_NEAR(shown(layer(1)), 0.5, 1e-9);
    // The swap comes halfway through the first fade. Layer 1 starts its way out from the drawn
    // 0.5, not from its alpha of 1, so half of the new fade leaves 0.25.
    ASSERT_TRUE(setModel(R"({"id": "b", "title": "B"})", true));
    EXPECT_EQ(hero->frontIndex(), 0);
    EXPECT_EQ(frontTitle(), "B");
    // Layer 1 now goes out, from the 0.5 it showed.
    EXPECT_NEAR(shown(layer(1)), 0.5, 1e-9);
    time.advance(0.08);
    EXPECT_NEAR(shown(layer(1)), 0.25, 1e-9);
    time.advance(0.08);
    EXPECT_NEAR(shown(layer(1)), 0, 1e-9);
    EXPECT_NEAR(shown(layer(0)), 1, 1e-9);
    EXPECT_EQ(layer(0)->alpha(), 1);
    EXPECT_EQ(layer(1)->alpha(), 0);
}

TEST_F(VornHeroViewTest, ColoursAndTopInsetWaitForTheNextBuild) {
    place();
    ASSERT_TRUE(setModel(R"({"id": "a", "title": "A"})", false));
    auto before = frontLayer()->subviews();
    setProp("colors", R"({"primary": "#00FF00"})");
    setProp("topInset", "40");
    EXPECT_EQ(frontLayer()->subviews(), before);
    // This is the default primary colour, as the layer was built before the prop arrived.
    EXPECT_EQ(before.at(1)->backgroundColor(), Color::rgba(1, 122.0 / 255, 26.0 / 255));

    // A size change builds with them.
    hero->setFrame({0, 0, 800, 600});
    hero->layoutIfNeeded();
    EXPECT_EQ(frontLayer()->subviews().at(1)->backgroundColor(), Color::rgba(0, 1, 0));
    // The bar's top lies 76 below the inset: 40 + 76 = 116 here, and 18 + 76 = 94 with the default
    // inset in the last test.
    EXPECT_EQ(frontLayer()->subviews().at(1)->frame().minY(), 116); // the bar under the box at 40
    EXPECT_EQ(hero->colors.text, "#FFFFFF"); // fields the record did not name keep their defaults

    // So does the next model.
    setProp("colors", R"({"primary": "#0000FF"})");
    ASSERT_TRUE(setModel(R"({"id": "b", "title": "B"})", false));
    EXPECT_EQ(frontLayer()->subviews().at(1)->backgroundColor(), Color::rgba(0, 0, 1));
}

TEST_F(VornHeroViewTest, CreditsFadeOutAndLaterBuildsStartHidden) {
    test::ManualTime time;
    place();
    ASSERT_TRUE(setModel(kCreditsModel, false));
    auto credits = hero->creditsView();
    ASSERT_TRUE(credits);
    EXPECT_EQ(credits->superview(), frontLayer());

    setProp("creditsHidden", "false"); // unchanged: nothing happens
    EXPECT_FALSE(credits->layer()->hasAnimations());

    // The credits fade takes 0.2 s, longer than the 0.16 s of the layers, so its midpoint is at
    // 0.1 s.
    setProp("creditsHidden", "true");
    EXPECT_EQ(credits->alpha(), 0);
    time.advance(0.1);
    EXPECT_NEAR(shown(credits), 0.5, 1e-9);
    time.advance(0.1);
    EXPECT_NEAR(shown(credits), 0, 1e-9);

    ASSERT_TRUE(
        setModel(R"({"id": "b", "title": "B", "showCredits": true, "crew": [{"name": "Denis"}]})", false));
    // creditsView() follows the latest build and has to be fetched again after a new model; the
    // view held in credits belongs to the outgoing layer.
    ASSERT_TRUE(hero->creditsView());
    EXPECT_NE(hero->creditsView(), credits);
    EXPECT_EQ(hero->creditsView()->alpha(), 0);

    setProp("creditsHidden", "false");
    EXPECT_EQ(hero->creditsView()->alpha(), 1);
    time.advance(0.1);
    setProp("creditsHidden", "true"); // hidden again half-way in: it turns back from what is shown
    EXPECT_NEAR(shown(hero->creditsView()), 0.5, 1e-9);
    time.advance(0.3);
    EXPECT_NEAR(shown(hero->creditsView()), 0, 1e-9);
    // Makes the credits visible again first, so that the last assignment is a real change that
    // meets a hero without a credits view.
    setProp("creditsHidden", "false");
    ASSERT_TRUE(setModel(R"({"id": "c", "title": "C"})", false));
    EXPECT_FALSE(hero->creditsView()); // this build made none
    setProp("creditsHidden", "true");  // and nothing to fade
}

TEST_F(VornHeroViewTest, OnlyASizeChangeRebuilds) {
    place();
    ASSERT_TRUE(setModel(R"({"id": "a", "title": "A"})", false));
    ASSERT_TRUE(setModel(R"({"id": "b", "title": "B"})", false));
    // Two models fill both layers, "b" in front in layer 0 and "a" behind it in layer 1, so a
    // rebuild of either one would be noticed.
    auto front = frontLayer()->subviews(), back = layer(1 - hero->frontIndex())->subviews();
    hero->setNeedsLayout();
    hero->layoutIfNeeded();
    EXPECT_EQ(frontLayer()->subviews(), front);

    hero->setFrame({0, 0, 640, 360});
    hero->layoutIfNeeded();
    EXPECT_EQ(frontTitle(), "B");
    EXPECT_NE(frontLayer()->subviews().at(0), front.at(0));
    EXPECT_EQ(frontLayer()->frame(), gfx::Rect(0, 0, 640, 360));
    // The back layer only takes the new frame.
    EXPECT_EQ(layer(1 - hero->frontIndex())->subviews(), back);
    EXPECT_EQ(layer(1 - hero->frontIndex())->frame(), gfx::Rect(0, 0, 640, 360));
}

TEST_F(VornHeroViewTest, AModelBeforeTheFirstLayoutIsBuiltByIt) {
    // The layers swap at once, but without a size no views are built; the model is kept until the
    // first layout supplies one.
    ASSERT_TRUE(setModel(R"({"id": "a", "title": "A"})", true));
    EXPECT_TRUE(frontLayer()->subviews().empty());
    place();
    EXPECT_EQ(frontTitle(), "A");
}

TEST_F(VornHeroViewTest, AModelThatDoesNotConvertFailsAndChangesNothing) {
    place();
    ASSERT_TRUE(setModel(R"({"id": "a", "title": "A"})", false));
    auto before = frontLayer()->subviews();
    std::string error;
    // Each call breaks another part: a number as the id, a null label nested in a chip, a text as
    // the animated flag and a text as the whole model. None of them may touch the state, so the id
    // and the views of "a" stay.
    EXPECT_FALSE(setModel(R"({"id": 5, "title": "B"})", false, &error));
    EXPECT_NE(error.find("id"), std::string::npos) << error;
    EXPECT_FALSE(setModel(R"({"id": "b", "chips": [{"label": null}]})", false));
    EXPECT_FALSE(setModel(*core::Value::fromJson(R"({"id": "b"})"), core::Value("yes")));
    EXPECT_FALSE(setModel(core::Value("b"), core::Value(false)));
    EXPECT_EQ(hero->shownModelId(), std::optional<std::string>("a"));
    EXPECT_EQ(frontLayer()->subviews(), before);
}

TEST_F(VornHeroViewTest, TheCrossfadeOnScreen) {
    // The accent bar at (24, 94, 40, 4): red for the first model, blue for the next, blended between.
    test::ManualTime time;
    hero->setFrame(window->bounds());
    window->addSubview(hero);
    setProp("colors", R"({"primary": "#FF0000"})");
    ASSERT_TRUE(setModel(R"({"id": "a", "title": "A"})", false));
    // The centre of the bar, which spans x 24 to 64 and y 94 to 98. The point (150, 110) is
    // outside it and shows the window's black.
    EXPECT_EQ(pixel(44, 96), Color::rgba(1, 0, 0));
    EXPECT_EQ(pixel(150, 110), Color::black());

    // Only the next build picks this up, so the red bar already built keeps its colour while it
    // fades out.
    setProp("colors", R"({"primary": "#0000FF"})");
    ASSERT_TRUE(setModel(R"({"id": "b", "title": "B"})", true));
    EXPECT_EQ(pixel(44, 96), Color::rgba(1, 0, 0));
    time.advance(0.08);
    // Layer 1 holds the red bar and lies above layer 0. The lower layer's blue is weakened twice,
    // by its own opacity and by the layer above it: 0.5 x (1 - 0.5) = 0.25.
    Color mid = pixel(44, 96);
    EXPECT_NEAR(mid.red, 0.5, 0.02);   // the outgoing layer, at 0.5, on top
    EXPECT_NEAR(mid.blue, 0.25, 0.02); // the incoming one at 0.5, under it
    time.advance(0.08);
    EXPECT_EQ(pixel(44, 96), Color::rgba(0, 0, 1));
}

} // namespace

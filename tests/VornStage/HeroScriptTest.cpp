// The hero and the television controls driven by a real bundle through the script runtime.
#include "VornStage/VornHeroModule.h"
#include "VornStage/VornHeroView.h"
#include "VornStage/VornTvButtonView.h"
#include "VornStage/VornTvControlsModule.h"
#include "VornStage/VornTvSeekbarView.h"
#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/script/ClassRegistry.h"
#include "platform/script/ModuleList.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/support/BundleRun.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

// Offers the three modules that the bundle reaches through createView; script names them without
// the Module ending, so "VornHero" there finds "VornHeroModule" here.
class HeroModuleList : public script::ModuleList {
public:
    std::vector<script::ModuleClass> moduleClasses() const override {
        return {script::ModuleClass::of<VornHeroModule>("VornHeroModule"),
                script::ModuleClass::of<VornTvButtonModule>("VornTvButtonModule"),
                script::ModuleClass::of<VornTvSeekbarModule>("VornTvSeekbarModule")};
    }
};

// Built during static initialisation, ahead of the test registered further down, so the list is in
// place before a bundle can start.
const script::ClassRegistration<script::ModuleList, HeroModuleList>
    registration(script::ModuleList::fixedClassName);

// The status text is the script's one channel back to the test. It ends in "done" only if the
// numeric id is rejected; if that call were accepted the text would stay "accepted".
const char* kBundle = R"js(
vorn.registerApp("main", ({ rootTag }) => {
    const status = vorn.createView("Text", { text: "start" });
    const hero = vorn.createView("VornHero", {
        colors: { primary: "#00FF00" }, topInset: 30, creditsHidden: true,
        frame: { x: 0, y: 0, width: 640, height: 200 },
    });
    const button = vorn.createView("VornTvButton", {
        restFill: 0xFFFF0000, radius: 6, swapContent: true, nextFocusUpTag: 4,
        frame: { x: 0, y: 220, width: 100, height: 40 },
    });
    const first = vorn.createView("View", {}), second = vorn.createView("View", {});
    vorn.setChildren(button, [first, second]);
    const bar = vorn.createView("VornTvSeekbar", { progress: 0.5, frame: { x: 0, y: 300, width: 200, height: 20 } });
    vorn.setChildren(rootTag, [status, hero, button, bar]);

    const say = (text) => vorn.updateView(status, { text });
    (async () => {
        const shown = await vorn.callAsync(hero, "setModel", { id: "a", title: "Dune", showCredits: true, cast: [{ name: "Paul" }] }, false);
        let rejected = "";
        try {
            await vorn.callAsync(hero, "setModel", { id: 5 }, true);
            say("accepted");
            return;
        } catch (e) {
            rejected = e.message;
        }
        // Functions that return nothing resolve with undefined.
        const answers = [shown, await vorn.callAsync(button, "requestButtonFocus"), await vorn.callAsync(bar, "requestSeekbarFocus")];
        say(rejected + " | " + answers.map((a) => typeof a).join(" ") + " done");
    })();
});
)js";

} // namespace

TEST(HeroScript, BundleDrivesTheHeroAndTheControls) {
    test::BundleRun run(kBundle, gfx::Rect(0, 0, 640, 360));
    auto window = run.window();
    auto children = [&] { return run.children(); };
    // Reads the text anew on each call, since the script changes it while the loop runs.
    auto status = [&] { return run.textOf(0); };
    // The script's awaits need the run loop to turn. "done" is written after the last await, so
    // once it shows all the calls have been answered; on a timeout the failure prints the last
    // status.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return status().ends_with("done"); }, 20)) << status();
    // The message gives the argument's position and then the field, and the three words after the
    // bar are the typeof of each answer.
    EXPECT_EQ(
        status(),
        "VornHero.setModel: argument 0.id: expected string, got number | undefined undefined undefined done");
    // Lays out after the last script update, so the frames below are current.
    window->layoutPass();

    auto c = children();
    ASSERT_EQ(c.size(), 4u);
    auto hero = std::dynamic_pointer_cast<VornHeroView>(c[1]);
    ASSERT_TRUE(hero);
    // The rejected second call came after this model and must not have replaced it.
    EXPECT_EQ(hero->shownModelId(), std::optional<std::string>("a"));
    const auto& front = hero->heroLayers()[hero->frontIndex()];
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(front->subviews().at(0))->text(), "Dune");
    EXPECT_EQ(front->subviews().at(1)->frame(), gfx::Rect(24, 106, 40, 4)); // under the box at 30
    EXPECT_EQ(front->subviews().at(1)->backgroundColor(), gfx::Color::rgba(0, 1, 0));
    ASSERT_TRUE(hero->creditsView());
    // The model asks for credits but creditsHidden is set: the view exists and is transparent.
    EXPECT_EQ(hero->creditsView()->alpha(), 0);

    auto button = std::dynamic_pointer_cast<VornTvButtonView>(c[2]);
    ASSERT_TRUE(button);
    // The number reads as alpha, red, green, blue, so 0xFFFF0000 is opaque red.
    EXPECT_EQ(button->chromeLayer()->backgroundColor(), gfx::Color::rgba(1, 0, 0));
    EXPECT_EQ(button->chromeLayer()->cornerRadius(), 6);
    EXPECT_EQ(button->chromeLayer()->frame(), gfx::Rect(0, 0, 100, 40));
    ASSERT_EQ(button->subviews().size(), 2u);
    // With swapContent both children stay in the button, and alpha decides which one shows.
    EXPECT_EQ(button->subviews()[0]->alpha(), 1);
    EXPECT_EQ(button->subviews()[1]->alpha(), 0);

    auto bar = std::dynamic_pointer_cast<VornTvSeekbarView>(c[3]);
    ASSERT_TRUE(bar);
    // Progress 0.5 of the 200 wide bar fills 100.
    EXPECT_EQ(bar->fillLayer()->frame(), gfx::Rect(0, 0, 100, 3));
}

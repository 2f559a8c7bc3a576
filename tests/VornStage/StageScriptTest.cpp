// The stage driven by a real bundle through the script runtime.
#include "VornStage/StageLabelView.h"
#include "VornStage/StagePanel.h"
#include "VornStage/StagePicture.h"
#include "VornStage/VornStageModule.h"
#include "VornStage/VornStageView.h"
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

// Offers the script runtime a single native module, the one the stage view comes from.
class StageModuleList : public script::ModuleList {
public:
    std::vector<script::ModuleClass> moduleClasses() const override {
        return {script::ModuleClass::of<VornStageModule>("VornStageModule")};
    }
};

// Built during static initialisation, so the list is registered under the fixed name before a test
// starts the runtime.
const script::ClassRegistration<script::ModuleList, StageModuleList>
    registration(script::ModuleList::fixedClassName);

// Child 0 is the status text and child 1 the stage, an order the test relies on. Credits arrive in
// a later update than the rows, and the status changes only once the focus call has resolved.
const char* kBundle = R"js(
vorn.registerApp("main", ({ rootTag }) => {
    const status = vorn.createView("Text", { text: "start" });
    const row = (key, index, count) => ({
        key, label: "Row " + key, index, total: count,
        items: Array.from({ length: count }, (_, k) => ({ id: key + k, name: "Title " + key + k })),
    });
    const stage = vorn.createView("VornStage", {
        frame: { x: 0, y: 0, width: 1280, height: 720 },
        metrics: { featuredH: 270, posterW: 180, backdropW: 520, stripH: 180, stripW: 120, gap: 14, rowGap: 18 },
        colors: { primary: "#00FF00" },
        rows: [row("a", 0, 8), row("b", 1, 8)],
        rowCount: 2, autoFocus: true, trailerActive: false,
        stage: 1, indices: { b: 3 }, resetKey: "first",
        credits: null, labels: { cast: "Reparto", crew: "Equipo" },
    });
    vorn.setChildren(rootTag, [status, stage]);
    vorn.updateView(stage, { credits: { id: "b3", cast: [{ name: "Zendaya", role: "Chani" }] } });
    // A row whose item has a string for a number fails the whole value: the rows stay.
    vorn.updateView(stage, { rows: [{ key: "c", items: [{ id: "c0", played: "half" }] }] });
    vorn.callAsync(stage, "requestStageFocus").then((answer) => vorn.updateView(status, { text: typeof answer + " done" }));
});
)js";

} // namespace

TEST(StageScript, BundleDrivesTheStage) {
    test::TempDir home;
    core::paths::setHomeDirectory(home.path());
    core::Bundle::setMain(std::make_shared<core::Bundle>(test::sourceDir() + "/app"));
    test::BundleRun run(kBundle, gfx::Rect(0, 0, 1280, 720));
    auto window = run.window();
    auto children = [&] { return run.children(); };
    auto status = [&] { return run.textOf(0); };
    // The focus call is issued after both stage updates, so its answer marks the point where the
    // script has finished. The limit of 20 keeps a lost answer from hanging the run.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return status().ends_with("done"); }, 20)) << status();
    // The promise resolves without a value, so typeof gives "undefined".
    EXPECT_EQ(status(), "undefined done");
    // Frames are read below, so layout has to run first.
    window->layoutPass();

    auto c = children();
    ASSERT_EQ(c.size(), 2u);
    auto stage = std::dynamic_pointer_cast<VornStageView>(c[1]);
    ASSERT_TRUE(stage);
    // The starting position of the first render: row 1 from slot 3.
    EXPECT_EQ(stage->stageState().stage, 1);
    const auto& posters = stage->posterViews();
    // A poster's key is the row key, a bar and the item id. This must hold before at() is used.
    ASSERT_TRUE(posters.count("b|b3"));
    // The current row is drawn at the top whatever its index, with the chosen poster at posterW x
    // featuredH.
    EXPECT_EQ(posters.at("b|b3")->frame(), gfx::Rect(2, 39, 180, 270));
    // Slots 4 to 7 are all that remain of the row's 8, and the strip has room for five.
    EXPECT_EQ(posters.count("b|b4") + posters.count("b|b7"), 2u);
    // Row a lies above the current row and gets no heading. The rejected update left no row c
    // either.
    EXPECT_EQ(stage->rowLabelViews().size(), 1u); // no row 2 below
    EXPECT_EQ(stage->rowLabelViews().at("b")->bar->backgroundColor(), gfx::Color::rgba(0, 1, 0));

    // The panel shows item b3 with the credits of the second update.
    const StagePanel& panel = *stage->detailPanel();
    // The panel holds several text views, and frontTextIndex() picks the one now showing.
    const auto& text = panel.texts[panel.frontTextIndex()]->subviews();
    ASSERT_EQ(text.size(), 4u);
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(text[0])->text(), "Title b3");
    // The heading is the supplied cast label "Reparto" in upper case.
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(text[1])->text(), "REPARTO");
}

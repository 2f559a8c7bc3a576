/*
 * Drives a stage view through the props its module declares and checks the views, frames, text and
 * pixels that come out. update() plays one script cycle: it parses JSON, applies each prop through
 * its definition, then calls the after-props hook. The JSON builders supply rows, and the lookups
 * by key read back which posters and headings the view now holds. Each test starts from a new 1280
 * x 720 view, while the home directory and the main bundle are set once and shared. Panel text
 * needs a layout pass before it is read, and pictures need the main run loop.
 */
#include "VornStage/VornStageView.h"
#include "VornStage/StageLabelView.h"
#include "VornStage/StagePanel.h"
#include "VornStage/StagePicture.h"
#include "VornStage/VornStageModule.h"
#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Url.h"
#include "platform/gfx/Image.h"
#include "platform/images/ImageManager.h"
#include "platform/images/ImagePrefetcher.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace vorn;
using gfx::Color;
using gfx::Rect;

namespace {

// Poster and panel stand side by side, 180 + 520 = 700 wide, and strip posters repeat every 120 +
// 14 = 134. No radius is given, so tests using these metrics see the default of 6.
const char* kWorkedMetrics = R"({"featuredH": 270, "posterW": 180, "backdropW": 520, "stripH": 180,
                                 "stripW": 120, "gap": 14, "rowGap": 18})";

// A row with `delivered` items (named, without pictures) of its `total` slots.
struct RowSpec {
    // Also the prefix of the item ids: item 9 of row r1 has the id r19 and its poster is filed
    // under "r1|r19". It goes into the JSON unescaped, so it must hold no quote or backslash.
    std::string key;
    // The stage position the row belongs to, whatever its place in the array.
    std::int64_t index;
    // Slots from `delivered` up to this count become placeholders keyed by slot number, such as
    // "a|#2".
    std::int64_t total;
    int delivered;
};

// gtest builds a new fixture for each test, so the view, its counters and its image files do not
// carry over from one test to the next.
class StageViewTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static, so the directory outlives this function; the home path set on the next line must
        // stay valid for every test of the suite.
        static test::TempDir home;
        core::paths::setHomeDirectory(home.path());
        core::Bundle::setMain(std::make_shared<core::Bundle>(test::sourceDir() + "/app"));
    }

    StageViewTest() {
        // The definition hands the view out as a base type; the cast gives access to the accessors
        // the tests read.
        view = std::dynamic_pointer_cast<VornStageView>(viewDefinition().make(nullptr));
        view->setFrame({0, 0, 1280, 720});
    }

    const script::ViewDefinition& viewDefinition() const { return *definition.viewDefinition(); }

    // One update from the script: every prop of the object in order, then the after-props hook.
    void update(const std::string& json) {
        // The ASSERTs here leave only this function. After unreadable JSON or an undeclared prop
        // the hook is not called, and the calling test runs on with the state it had.
        auto props = core::Value::fromJson(json);
        ASSERT_TRUE(props && props->asObject()) << json;
        for (const auto& [key, value] : *props->asObject()) {
            const script::PropDefinition* prop = viewDefinition().findProp(key);
            ASSERT_TRUE(prop) << key;
            std::string error;
            // A rejected value is recorded as a failure but the remaining props still go in. Tests
            // that expect a rejection therefore call apply() themselves.
            EXPECT_TRUE(prop->apply(*view, value, error)) << key << error;
        }
        viewDefinition().afterPropsUpdated(*view);
    }

    // A file URL of a 4 x 4 image of one colour.
    std::string imageUrl(const std::string& name, Color color) {
        // With a single colour, scaling the picture to a poster's size does not change the pixel
        // values a test compares.
        auto image = gfx::Image::make(4, 4);
        for (int i = 0; i < 16; ++i)
            image->mutablePixels()[i] = color.premultipliedArgb();
        // The name becomes the file name, so two images of one test need different names or the
        // second overwrites the first.
        std::string path = dir.file(name + ".png");
        EXPECT_TRUE(image->writePng(path));
        return core::Url::fromPath(path).absoluteString();
    }

    // `itemExtra` is spliced in straight after the name's closing quote, so text passed there must
    // begin with a comma.
    static std::string rowJson(const RowSpec& r, const std::string& itemExtra = "") {
        std::string items;
        for (int k = 0; k < r.delivered; ++k) {
            if (k) items += ",";
            items += R"({"id": ")" + r.key + std::to_string(k) + R"(", "name": "Item )" + std::to_string(k) +
                     "\"" + itemExtra + "}";
        }
        return R"({"key": ")" + r.key + R"(", "label": "Row )" + r.key + R"(", "index": )" +
               std::to_string(r.index) + R"(, "total": )" + std::to_string(r.total) + R"(, "items": [)" +
               items + "]}";
    }
    static std::string rowsJson(const std::vector<RowSpec>& rows) {
        std::string out = "[";
        for (std::size_t i = 0; i < rows.size(); ++i)
            out += (i ? "," : "") + rowJson(rows[i]);
        return out + "]";
    }
    // Rows r0, r1, ... with enough slots everywhere.
    static std::string fullRows(int count) {
        // Thirty slots are more than the ten posters a 1280-wide row has room for, so the width
        // limits what is placed and not the row's length. All are delivered, so no placeholders
        // appear.
        std::vector<RowSpec> rows;
        for (int r = 0; r < count; ++r)
            rows.push_back({"r" + std::to_string(r), r, 30, 30});
        return rowsJson(rows);
    }

    std::set<std::string> posterKeys() const {
        std::set<std::string> keys;
        for (const auto& [key, picture] : view->posterViews())
            keys.insert(key);
        return keys;
    }
    // Null means nothing is placed under the key. The shared pointer keeps a picture alive after
    // the view has dropped it, so a test can still look at its superview.
    std::shared_ptr<StagePicture> poster(const std::string& key) const {
        auto it = view->posterViews().find(key);
        return it == view->posterViews().end() ? nullptr : it->second;
    }
    std::shared_ptr<StageLabelView> heading(const std::string& key) const {
        auto it = view->rowLabelViews().find(key);
        return it == view->rowLabelViews().end() ? nullptr : it->second;
    }
    const StagePanel& panel() const { return *view->detailPanel(); }
    // Reads whichever of the panel's text blocks is in front now. The result refers to the live
    // list, so a test comparing before and after an update has to copy it first.
    const std::vector<std::shared_ptr<ui::View>>& panelText() const {
        return panel().texts[panel().frontTextIndex()]->subviews();
    }

    test::TempDir dir;
    // Declared before `definition`, whose initializer calls it; members are built in declaration
    // order. The constructor body then makes the view from the finished definition.
    VornStageModule module{nullptr};
    script::ModuleDefinition definition = module.definition();
    std::shared_ptr<VornStageView> view;
};

TEST_F(StageViewTest, TheModuleDeclaresItsViewForTheScript) {
    EXPECT_EQ(definition.name(), "VornStage");
    const script::ViewDefinition& d = viewDefinition();
    const std::vector<std::string> events{"onStageChange", "onIndexChange",    "onOpen",
                                          "onLongPress",   "onCountdownStart", "onCountdownDone"};
    EXPECT_EQ(d.events, events);
    for (const auto& event : events)
        EXPECT_TRUE(view->eventSender(event)) << event;
    std::vector<std::string> props;
    for (const auto& p : d.props)
        props.push_back(p.name);
    EXPECT_EQ(props,
              (std::vector<std::string>{"metrics", "colors", "rows", "rowCount", "resetKey", "stage",
                                        "indices", "credits", "labels", "autoFocus", "trailerActive"}));
    EXPECT_TRUE(d.afterPropsUpdated);
    const script::AsyncFunctionDefinition* focus = d.findAsyncFunction("requestStageFocus");
    ASSERT_TRUE(focus);
    // Starts with a value so that the empty result below proves the call cleared it.
    std::optional<core::Value> result("unset");
    std::string error;
    EXPECT_TRUE(focus->call(*view, {}, result, error)) << error;
    EXPECT_FALSE(result); // resolves with undefined
}

TEST_F(StageViewTest, BuildsPanelRingAndCountdownLayer) {
    EXPECT_TRUE(view->clipsToBounds());
    ASSERT_EQ(view->subviews().size(), 2u);
    EXPECT_EQ(view->subviews()[0], view->detailPanel());
    EXPECT_EQ(view->subviews()[1], view->ringView());
    const ui::View& ring = *view->ringView();
    EXPECT_FALSE(ring.isUserInteractionEnabled());
    EXPECT_EQ(ring.layer()->borderWidth(), 1);
    EXPECT_EQ(ring.layer()->borderColor(), Color::clear());
    // Posters are inserted above the ring in the subview list, so it takes this z position to draw
    // the ring over them.
    EXPECT_EQ(ring.layer()->zPosition(), 10);
    const ui::ShapeLayer& countdown = *view->countdownLayer();
    ASSERT_EQ(ring.layer()->sublayers().size(), 1u);
    EXPECT_EQ(ring.layer()->sublayers()[0], view->countdownLayer());
    EXPECT_EQ(countdown.fillColor(), Color::clear());
    EXPECT_FALSE(countdown.strokeColor()); // the countdown never shows
    EXPECT_EQ(countdown.lineWidth(), 1);
    EXPECT_EQ(countdown.lineCap(), ui::ShapeLineCap::Round);
    EXPECT_EQ(countdown.strokeEnd(), 0);
}

TEST_F(StageViewTest, NothingIsPlacedBeforeTheFirstMetrics) {
    std::vector<std::vector<std::string>> prefetched;
    // Records each call and still passes it on, because the end of the test waits for the
    // prefetched picture to reach the memory cache.
    view->prefetch = [&](const std::vector<std::string>& urls) {
        prefetched.push_back(urls);
        images::ImagePrefetcher::shared().prefetch(urls);
    };
    const std::string backdrop = imageUrl("backdrop", Color::rgba(1, 0, 0));
    const std::string json = R"([{"key": "r0", "index": 0, "total": 3, "items": [{"id": "a"},
                                  {"id": "b", "backdrop": ")" +
                             backdrop + R"("}]}])";
    // Rows, colours and labels arrive without metrics, so there are no sizes to place anything
    // with, and no neighbours to prefetch for.
    update(R"({"rows": )" + json + R"(, "colors": {"primary": "#00FF00"}, "labels": {"cast": "Reparto"}})");
    view->layoutIfNeeded();
    EXPECT_TRUE(view->posterViews().empty());
    EXPECT_TRUE(view->rowLabelViews().empty());
    EXPECT_EQ(view->detailPanel()->frame(), Rect(0, 0, 0, 0));
    EXPECT_EQ(view->ringView()->frame(), Rect(0, 0, 0, 0));
    EXPECT_EQ(panel().texts[0]->alpha(), 0); // never shown
    EXPECT_EQ(panel().texts[1]->alpha(), 0);
    EXPECT_EQ(panel().labels.cast, "Reparto"); // written every cycle all the same
    EXPECT_TRUE(prefetched.empty());

    // The first metrics place everything in that cycle and prefetch the neighbours' pictures:
    // item b's backdrop is no picture's, so only the prefetch loads it.
    update(std::string(R"({"metrics": )") + kWorkedMetrics + "}");
    // Two items of three slots: the last slot has no id to be keyed by and takes its number
    // instead.
    EXPECT_EQ(posterKeys(), (std::set<std::string>{"r0|a", "r0|b", "r0|#2"}));
    EXPECT_TRUE(heading("r0"));
    EXPECT_EQ(panel().frontTextIndex(), 1);
    EXPECT_EQ(prefetched, (std::vector<std::vector<std::string>>{{backdrop}}));
    // The load finishes asynchronously, so the main run loop has to turn until the picture is
    // cached or the limit passes.
    EXPECT_TRUE(core::RunLoop::main().runUntil(
        [&] { return images::ImageManager::shared()->memoryCache().contains(backdrop); }, 10));
}

TEST_F(StageViewTest, PlacesTheWorkedExample) {
    update(std::string(R"({"metrics": )") + kWorkedMetrics + R"(, "rows": )" + fullRows(6) + "}");
    // The panel begins where the featured poster ends, 2 + 180 = 182. The ring goes one point
    // round both: x 2 - 1, y 39 - 1, width 700 + 2, height 270 + 2.
    EXPECT_EQ(view->detailPanel()->frame(), Rect(182, 39, 520, 270));
    EXPECT_EQ(view->ringView()->frame(), Rect(1, 38, 702, 272));
    EXPECT_EQ(view->ringView()->layer()->cornerRadius(), 7); // radius 6 + 1
    EXPECT_EQ(view->countdownLayer()->frame(), Rect(0, 0, 702, 272));

    // Featured, five in the strip, ten in each of the three rows below.
    EXPECT_EQ(view->posterViews().size(), 1u + 5 + 30);
    auto featured = poster("r0|r00");
    ASSERT_TRUE(featured);
    EXPECT_EQ(featured->frame(), Rect(2, 39, 180, 270));
    // Only the left corners are rounded, because the poster's right edge meets the panel.
    EXPECT_EQ(featured->layer()->maskedCorners(), gfx::corner::topLeft | gfx::corner::bottomLeft);
    EXPECT_EQ(featured->layer()->cornerRadius(), 6);
    EXPECT_EQ(featured->titleLabel->text(), "ITEM 0");
    for (int i = 0; i < 5; ++i) {
        auto p = poster("r0|r0" + std::to_string(i + 1));
        ASSERT_TRUE(p) << i;
        // The strip is centred on the featured poster: 39 + (270 - 180) / 2 = 84. The fifth poster
        // starts at 717 + 4 * 134 = 1253, still inside 1280, and is cut by the edge; a sixth would
        // start at 1387 and is not made.
        EXPECT_EQ(p->frame(), Rect(717 + 134 * i, 84, 120, 180));
        EXPECT_EQ(p->layer()->maskedCorners(), gfx::corner::all);
    }
    EXPECT_EQ(poster("r1|r10")->frame(), Rect(2, 368, 120, 180));
    // The tenth poster starts at 1208; an eleventh would start at 1342, outside the view.
    EXPECT_EQ(poster("r1|r19")->frame(), Rect(2 + 134 * 9, 368, 120, 180));
    EXPECT_EQ(poster("r3|r30")->frame(), Rect(2, 846, 120, 180));
    // The rows below number ceil((720 - 311) / 239) + 1 = 3, so r4 gets no views although its data
    // is there.
    EXPECT_FALSE(poster("r4|r40"));

    // Headings for the current row and the three below; only the current one is active.
    EXPECT_EQ(view->rowLabelViews().size(), 4u);
    EXPECT_EQ(heading("r0")->frame(), Rect(0, 0, 1280, 27));
    // The first heading below is at 311 + 18 = 329 and the next ones follow every 239, so r3 is at
    // 329 + 2 * 239 = 807, placed although it lies under the bottom edge. Posters start 39 below
    // the top of their heading: 368 and 846.
    EXPECT_EQ(heading("r1")->frame(), Rect(0, 329, 1280, 27));
    EXPECT_EQ(heading("r3")->frame(), Rect(0, 807, 1280, 27));
    EXPECT_EQ(heading("r0")->name->text(), "ROW R0");
    EXPECT_EQ(heading("r0")->count->text(), "30");
    EXPECT_TRUE(heading("r0")->active);
    EXPECT_FALSE(heading("r1")->active);
    // Default colours: text white, secondary #9E9E9E, bar in the primary orange.
    EXPECT_EQ(heading("r0")->name->textColor(), Color::whiteColor());
    EXPECT_EQ(heading("r1")->name->textColor(), Color::rgba(0x9E / 255.0, 0x9E / 255.0, 0x9E / 255.0));
    EXPECT_EQ(heading("r0")->bar->backgroundColor(), Color::rgba(1, 0x7A / 255.0, 0x1A / 255.0));

    // Subview order: panel, ring, the posters (each new one directly above the ring), headings on top.
    const auto& subs = view->subviews();
    EXPECT_EQ(subs[0], view->detailPanel());
    EXPECT_EQ(subs[1], view->ringView());
    EXPECT_EQ(subs.back(), heading("r3"));
    // The four headings fill the end of the list in row order, which puts the current row's
    // heading fourth from the end.
    EXPECT_EQ(subs[subs.size() - 4], heading("r0"));
    EXPECT_EQ(subs[subs.size() - 5], featured); // created first, so pushed up by every later poster

    // The panel shows the current item.
    view->layoutIfNeeded();
    ASSERT_FALSE(panelText().empty());
    EXPECT_EQ(dynamic_cast<ui::Label&>(*panelText()[0]).text(), "Item 0");
}

TEST_F(StageViewTest, SlotsWithoutItemsArePlaceholders) {
    update(std::string(R"({"metrics": )") + kWorkedMetrics + R"(, "rows": )" + rowsJson({{"a", 0, 12, 2}}) +
           "}");
    // The strip shows slots 1 to 5; slots 2 to 5 have no item.
    EXPECT_EQ(posterKeys(), (std::set<std::string>{"a|a0", "a|a1", "a|#2", "a|#3", "a|#4", "a|#5"}));
    auto dummy = poster("a|#2");
    EXPECT_TRUE(dummy->imageView->isHidden());
    EXPECT_EQ(dummy->titleLabel->text(), "");
    EXPECT_FALSE(poster("a|a1")->imageView->isHidden());

    // Slot 2's item arrives: its key changes and a new picture takes its place.
    update(R"({"rows": )" + rowsJson({{"a", 0, 12, 3}}) + "}");
    EXPECT_FALSE(poster("a|#2"));
    auto arrived = poster("a|a2");
    ASSERT_TRUE(arrived);
    EXPECT_NE(arrived, dummy);
    // The old picture is taken out of the view, not just dropped from the map; otherwise it would
    // stay under its replacement.
    EXPECT_FALSE(dummy->superview());
    EXPECT_EQ(arrived->frame(), Rect(717 + 134, 84, 120, 180));
}

TEST_F(StageViewTest, RowsAreFiledByIndexAndTheLaterOneWins) {
    update(std::string(R"({"metrics": )") + kWorkedMetrics + R"(, "rows": )" +
           rowsJson({{"first", 0, 2, 2}, {"second", 0, 1, 1}}) + "}");
    // Both rows claim index 0. Nothing of "first" remains, not even its second slot, so rows are
    // replaced whole and not merged.
    EXPECT_EQ(posterKeys(), (std::set<std::string>{"second|second0"}));
    EXPECT_EQ(view->rowLabelViews().size(), 1u);
    EXPECT_TRUE(heading("second"));

    // No row at the current index: every poster and heading goes; the panel shows nothing.
    update(R"({"rows": )" + rowsJson({{"x", 1, 3, 3}}) + "}");
    // Row x sits at index 1 while the stage is still at 0. Without a current row the rows below it
    // are not placed either.
    EXPECT_TRUE(view->posterViews().empty());
    EXPECT_TRUE(view->rowLabelViews().empty());
    EXPECT_EQ(view->subviews().size(), 2u);
    view->layoutIfNeeded();
    EXPECT_TRUE(panelText().empty());
}

TEST_F(StageViewTest, RowsSharingAKeyShareTheirViews) {
    update(std::string(R"({"metrics": )") + kWorkedMetrics + R"(, "rows": )" +
           rowsJson({{"a", 0, 1, 1}, {"same", 1, 1, 1}, {"same", 2, 1, 1}}) + "}");
    EXPECT_EQ(view->rowLabelViews().size(), 2u);
    // Each shared view ends at the last placement that names it: the second row below.
    EXPECT_EQ(heading("same")->frame(), Rect(0, 568, 1280, 27));
    EXPECT_EQ(poster("same|same0")->frame(), Rect(2, 607, 120, 180));
    // Panel and ring, two posters and two headings: the shared key adds no second copy.
    EXPECT_EQ(view->subviews().size(), 2u + 2 + 2);
}

TEST_F(StageViewTest, TheStartingPositionAppliesOnlyWithANewResetKey) {
    const std::string rows = fullRows(5);
    update(std::string(R"({"metrics": )") + kWorkedMetrics + R"(, "rows": )" + rows +
           R"(, "stage": 3, "indices": {"r3": 5}})");
    // The position props are stored but not applied, as no reset key has come with them.
    EXPECT_EQ(view->stageState().stage, 0);
    EXPECT_TRUE(poster("r0|r00"));

    const auto before = poster("r0|r00");
    update(R"({"resetKey": "one"})");
    EXPECT_EQ(view->stageState().stage, 3);
    EXPECT_EQ(view->stageState().indices.at("r3"), 5);
    // Item 5 of row 3 now stands in the featured place, so the stored index picks the item and the
    // stored stage the row.
    EXPECT_EQ(poster("r3|r35")->frame(), Rect(2, 39, 180, 270));
    EXPECT_FALSE(poster("r0|r00"));
    EXPECT_FALSE(before->superview());
    EXPECT_TRUE(heading("r3")->active);
    EXPECT_FALSE(heading("r4")->active);

    // The same key again applies nothing; a different one applies what is stored by then.
    const auto featured = poster("r3|r35");
    const auto r3 = heading("r3");
    update(R"({"stage": 1, "resetKey": "one"})");
    EXPECT_EQ(view->stageState().stage, 3);
    EXPECT_EQ(poster("r3|r35"), featured);
    EXPECT_EQ(heading("r3"), r3);
    update(R"({"indices": {"r1": 2}, "resetKey": "two"})");
    // The stage of 1 came with the earlier update that repeated the key "one"; it was kept and
    // takes effect only now.
    EXPECT_EQ(view->stageState().stage, 1);
    EXPECT_TRUE(poster("r1|r12"));
    EXPECT_TRUE(poster("r2|r20"));
    // r3 is on the stage both before and after this reset, so a reused heading would be the same
    // object.
    EXPECT_NE(heading("r3"), r3); // rebuilt

    // A null key is no text: the prop is skipped and the key stays.
    std::string error;
    EXPECT_FALSE(viewDefinition().findProp("resetKey")->apply(*view, core::Value(), error));
}

TEST_F(StageViewTest, MetricsAloneLeaveTheRingRadiusAndExistingPictures) {
    update(std::string(R"({"metrics": )") + kWorkedMetrics + R"(, "rows": )" + rowsJson({{"a", 0, 3, 3}}) +
           "}");
    auto featured = poster("a|a0");
    update(R"({"metrics": {"featuredH": 300, "posterW": 200, "backdropW": 500, "stripH": 150, "stripW": 100,
                           "radius": 10}})");
    // Metrics move and resize what exists but do not restyle it: the new radius of 10 waits for
    // new colours or new pictures. The ring stays 702 wide because 200 + 500 is again 700.
    EXPECT_EQ(view->ringView()->layer()->cornerRadius(), 7);
    EXPECT_EQ(view->ringView()->frame(), Rect(1, 38, 702, 302));
    EXPECT_EQ(featured->frame(), Rect(2, 39, 200, 300));
    EXPECT_EQ(featured->layer()->cornerRadius(), 6);
    EXPECT_EQ(view->countdownLayer()->frame(), Rect(0, 0, 702, 302));
    EXPECT_EQ(view->detailPanel()->frame(), Rect(202, 39, 500, 300));

    // New colours restyle the ring with the current radius, and the headings.
    update(R"json({"colors": {"text": "#00FF00", "textSecondary": "nope", "primary": "rgb(0,0,255)"}})json");
    EXPECT_EQ(view->ringView()->layer()->cornerRadius(), 11);
    EXPECT_EQ(heading("a")->name->textColor(), Color::rgba(0, 1, 0));
    EXPECT_EQ(heading("a")->count->textColor(), Color::gray());
    EXPECT_EQ(heading("a")->bar->backgroundColor(), Color::rgba(0, 0, 1));
    // Pictures made from now on take the new radius.
    update(R"({"rows": )" + rowsJson({{"a", 0, 4, 4}}) + "}");
    // Slot 3 did not exist before, so its picture is made under the new metrics.
    EXPECT_EQ(poster("a|a3")->layer()->cornerRadius(), 10);
}

TEST_F(StageViewTest, TrailerActiveCountsOnlyChangesToTrue) {
    EXPECT_EQ(view->countdownCount(), 0);
    update(R"({"trailerActive": false})");
    EXPECT_EQ(view->countdownCount(), 0);
    update(R"({"trailerActive": true})");
    EXPECT_EQ(view->countdownCount(), 1);
    EXPECT_EQ(view->countdownLayer()->strokeEnd(), 0);
    EXPECT_FALSE(view->countdownLayer()->hasAnimations());
    // Repeating true is no change and does not count; it takes a false in between for the next
    // true to count.
    update(R"({"trailerActive": true})");
    EXPECT_EQ(view->countdownCount(), 1);
    update(R"({"trailerActive": false})");
    update(R"({"trailerActive": true})");
    EXPECT_EQ(view->countdownCount(), 2);
}

// Every update prefetches once, whatever props it carries; layout never does, not even when a new
// size places again.
TEST_F(StageViewTest, ASizeChangePlacesAgainWithoutShowingThePanelOrPrefetching) {
    int prefetches = 0;
    view->prefetch = [&](const std::vector<std::string>&) { ++prefetches; };
    update(std::string(R"({"metrics": )") + kWorkedMetrics + R"(, "rows": )" + fullRows(6) +
           R"(, "colors": {"text": "#00FF00"}, "stage": 1, "resetKey": "k", "labels": {"cast": "Reparto"}})");
    EXPECT_EQ(prefetches, 1);
    view->layoutIfNeeded();
    // One featured poster, five in the strip and ten in each of the three rows below r1.
    EXPECT_EQ(view->posterViews().size(), 36u);
    EXPECT_EQ(prefetches, 1);
    // A copy, which also keeps these label views alive, so later ones cannot have the same
    // addresses and compare equal by chance.
    const auto shown = panelText();

    // Credits stored by a setter reach the panel only in an update cycle.
    view->setCredits(StageCredits{"r10", {{"Zendaya", std::nullopt}}, {}});
    view->setFrame({0, 0, 700, 1000});
    // With 700 points the strip's start at 717 is outside. A row holds six posters, as the sixth
    // starts at 2 + 5 * 134 = 672.
    view->layoutIfNeeded();
    // The strip has no room; four rows below (ceil((1000 - 311) / 239) + 1), six posters each.
    EXPECT_EQ(view->posterViews().size(), 1u + 4 * 6);
    EXPECT_EQ(view->rowLabelViews().size(), 5u);
    EXPECT_EQ(heading("r1")->frame(), Rect(0, 0, 700, 27));
    EXPECT_EQ(panelText(), shown);
    EXPECT_EQ(prefetches, 1);

    // Neither prop concerns the credits, yet the cycle they start brings the stored credits to the
    // panel.
    update(R"({"rowCount": 6, "autoFocus": true})");
    EXPECT_NE(panelText(), shown);
    EXPECT_EQ(prefetches, 2);
}

TEST_F(StageViewTest, PostersLoadTheirPicturesAndDrawThem) {
    const std::string big = imageUrl("big", Color::rgba(1, 0, 0));
    const std::string small = imageUrl("small", Color::rgba(0, 0, 1));
    const std::string rows = R"([{"key": "a", "label": "Films", "index": 0, "total": 3, "items": [
        {"id": "x", "name": "X", "poster": ")" +
                             big + R"(", "posterSmall": ")" + small + R"("},
        {"id": "y", "name": "Y", "poster": ")" +
                             big + R"(", "posterSmall": ")" + small + R"("}]}])";
    update(std::string(R"({"metrics": )") + kWorkedMetrics + R"(, "rows": )" + rows + "}");
    // The featured poster takes the large picture and strip posters the small one. Both items name
    // both URLs, so the choice comes from the place and not from the data.
    EXPECT_EQ(poster("a|x")->urlText(), big);
    EXPECT_EQ(poster("a|y")->urlText(), small);
    EXPECT_EQ(poster("a|#2")->urlText(), std::nullopt);
    ASSERT_TRUE(core::RunLoop::main().runUntil(
        [&] { return poster("a|x")->imageView->image() && poster("a|y")->imageView->image(); }, 10));

    // The white parent makes every point the stage leaves clear come out white.
    auto root = ui::View::make({0, 0, 1280, 720});
    root->setBackgroundColor(Color::whiteColor());
    root->addSubview(view);
    root->layoutIfNeeded();
    auto image = ui::Compositor::render(*root, 1);
    ASSERT_TRUE(image);
    auto at = [&](int x, int y) { return Color::fromPremultipliedArgb(image->pixelAt(x, y)); };
    EXPECT_EQ(at(90, 170), Color::rgba(1, 0, 0));  // the featured poster
    EXPECT_EQ(at(770, 170), Color::rgba(0, 0, 1)); // the first strip poster
    // Slot 2 spans x 851 to 971, and it is the last of three slots, so nothing is drawn at 1200.
    EXPECT_EQ(at(910, 100), Color::black());       // a placeholder's background
    EXPECT_EQ(at(1200, 170), Color::whiteColor()); // past the last slot; the stage draws no background
    EXPECT_EQ(at(1, 150), Color::whiteColor());    // the ring's border is clear
}

TEST_F(StageViewTest, AValueOfTheWrongTypeKeepsThePreviousRows) {
    update(std::string(R"({"metrics": )") + kWorkedMetrics + R"(, "rows": )" + rowsJson({{"a", 0, 1, 1}}) +
           "}");
    auto bad = core::Value::fromJson(R"([{"key": "b", "items": [{"id": "b0", "played": "half"}]}])");
    std::string error;
    // One bad field in one item rejects the whole array: row b is not taken over even in part, and
    // the hook then places the old rows again.
    EXPECT_FALSE(viewDefinition().findProp("rows")->apply(*view, *bad, error));
    viewDefinition().afterPropsUpdated(*view);
    EXPECT_EQ(posterKeys(), (std::set<std::string>{"a|a0"}));
}

} // namespace

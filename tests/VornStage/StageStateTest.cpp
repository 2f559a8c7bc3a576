/*
 * Checks the arithmetic that places posters and headings, without a window. Rows keyed by index,
 * the current row and a chosen slot per row go in. targets() and labelTargets() return rectangles
 * in order, the current row first and then the rows below it. Those two and listRowCount() take
 * the geometry as an argument, while layoutFixedParts() reads the one stored in the state. Later
 * tests feed in extreme sizes and indices to show that the lists stay bounded.
 */
#include "VornStage/StageState.h"
#include "platform/gfx/Path.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace vorn;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Slots and items are counted apart: total may exceed delivered, which leaves the last slots
// without an item. Ids join key and position, so slot 3 of row a is a3.
StageRow row(std::string key, std::int64_t index, std::int64_t total, int delivered) {
    StageRow r;
    r.key = key;
    r.label = key;
    r.index = index;
    r.total = total;
    for (int i = 0; i < delivered; ++i) {
        StageItem item;
        item.id = key + std::to_string(i);
        item.name = "Item " + std::to_string(i);
        r.items.push_back(item);
    }
    return r;
}

// The worked example: 1280 x 720, poster 180 x 270, panel 520, strip 120 x 180, gaps 14 and 18.
Geo worked() {
    // In order: featured height, poster width, panel width, strip height, strip width, gap, row
    // gap, radius. Strip posters repeat every 120 + 14 = 134 points and rows every 180 + 41 + 18 =
    // 239.
    return Geo::from(StageMetrics{270, 180, 520, 180, 120, 14, 18, 6});
}

// Two rows with the same index would leave only the later one. The stored geometry stays unset, so
// a test that needs it must set it.
StageState stageWith(std::vector<StageRow> rows, std::int64_t stage = 0) {
    StageState s;
    for (auto& r : rows)
        s.rowAt[r.index] = r;
    s.stage = stage;
    s.width = 1280;
    s.height = 720;
    return s;
}

std::vector<std::string> keys(const std::vector<std::pair<std::string, Target>>& targets) {
    std::vector<std::string> out;
    for (auto& [key, t] : targets)
        out.push_back(key);
    return out;
}

TEST(StageState, CurrentRowItemAndSlotIndex) {
    StageState s = stageWith({row("a", 0, 12, 5), row("b", 1, 3, 3)});
    EXPECT_EQ(s.stageRow()->key, "a");
    EXPECT_EQ(s.stageItem()->id, "a0");
    const StageRow& a = s.rowAt[0];
    // A stored slot is clamped to 0 through total - 1, here 0 to 11. The limit is the total of 12,
    // not the 5 delivered items, and a row with nothing stored starts at 0.
    struct {
        std::optional<std::int64_t> stored;
        std::int64_t slot;
    } cases[] = {{std::nullopt, 0}, {-3, 0}, {kMin, 0}, {4, 4}, {11, 11}, {12, 11}, {kMax, 11}};
    for (auto c : cases) {
        s.indices.clear();
        if (c.stored) s.indices["a"] = *c.stored;
        EXPECT_EQ(s.indexOf(a), c.slot);
    }
    s.indices["a"] = 7; // beyond the delivered items
    // Slot 7 is valid among the 12, but only 5 items exist, so there is a current slot without a
    // current item.
    EXPECT_EQ(s.stageItem(), nullptr);
    EXPECT_EQ(s.indexOf(row("empty", 5, 0, 0)), 0);
    // The smallest integer is the hard case, as total - 1 would overflow.
    EXPECT_EQ(s.indexOf(row("negative", 5, kMin, 0)), 0);
    s.stage = 2;
    EXPECT_EQ(s.stageRow(), nullptr);
    EXPECT_EQ(s.stageItem(), nullptr);
}

TEST(StageState, PosterKeys) {
    StageRow r = row("abc", 0, 12, 5);
    EXPECT_EQ(StageState::keyOf(r, 0), "abc|abc0");
    EXPECT_EQ(StageState::keyOf(r, 4), "abc|abc4");
    // A slot without an item is keyed by its number after a #, so its key changes once the item is
    // delivered.
    EXPECT_EQ(StageState::keyOf(r, 7), "abc|#7");
    EXPECT_EQ(StageState::keyOf(r, -1), "abc|#-1");
}

TEST(StageState, WorkedGeometry) {
    StageState s = stageWith({row("a", 0, 40, 40), row("b", 1, 40, 40), row("c", 2, 40, 40),
                              row("d", 3, 40, 40), row("e", 4, 40, 40)});
    Geo g = worked();
    // The featured block takes 311 of the 720 points. The remaining 409 need two rows of 239, and
    // one more is added.
    EXPECT_EQ(s.listRowCount(g), 3);
    auto t = s.targets(g);
    // The featured poster, 5 strip posters, then 10 posters in each of 3 rows below.
    ASSERT_EQ(t.size(), 1u + 5 + 30);
    EXPECT_EQ(t[0].first, "a|a0");
    EXPECT_EQ(t[0].second.rect, gfx::Rect(2, 39, 180, 270));
    EXPECT_TRUE(t[0].second.big);
    EXPECT_EQ(t[0].second.item->id, "a0");
    // The strip starts one gap after the ring's right edge: 703 + 14 = 717. Steps of 134 reach
    // 1253, and the next would be 1387, past the width of 1280.
    double stripX[] = {717, 851, 985, 1119, 1253};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(t[1 + i].first, "a|a" + std::to_string(1 + i));
        // Strip posters are centred on the featured one: 39 + (270 - 180) / 2 = 84.
        EXPECT_EQ(t[1 + i].second.rect, gfx::Rect(stripX[i], 84, 120, 180));
        EXPECT_FALSE(t[1 + i].second.big);
    }
    // Each row is 239 below the last. The third starts at 846, already under the 720-point stage.
    double rowY[] = {368, 607, 846};
    const char* rowKeys[] = {"b", "c", "d"};
    for (int e = 0; e < 3; ++e) {
        for (int k = 0; k < 10; ++k) {
            const auto& [key, target] = t[6 + 10 * e + k];
            EXPECT_EQ(key, std::string(rowKeys[e]) + "|" + rowKeys[e] + std::to_string(k));
            // The tenth poster starts at 2 + 134 * 9 = 1208, and an eleventh at 1342 would be off
            // the stage.
            EXPECT_EQ(target.rect, gfx::Rect(2.0 + 134 * k, rowY[e], 120, 180));
        }
    }
    auto labels = s.labelTargets(g);
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[0].key, "a");
    EXPECT_EQ(labels[0].rect, gfx::Rect(0, 0, 1280, 27));
    // Each heading sits 39 points above its row of posters, as 329 does above 368.
    double headingY[] = {329, 568, 807};
    for (int e = 0; e < 3; ++e) {
        EXPECT_EQ(labels[1 + e].key, rowKeys[e]);
        EXPECT_EQ(labels[1 + e].rect, gfx::Rect(0, headingY[e], 1280, 27));
        EXPECT_EQ(labels[1 + e].row.index, e + 1);
    }
}

TEST(StageState, StripsStartAfterTheCurrentSlotAndStopAtTheTotal) {
    StageState s = stageWith({row("a", 0, 12, 5), row("b", 1, 4, 4)});
    s.indices = {{"a", 3}, {"b", 2}};
    auto t = s.targets(worked());
    // The current row's strip begins after the featured slot 3 and has room for five, slots 4 to
    // 8, of which only slot 4 has an item. Row b begins at its own chosen slot and stops at its
    // total of 4.
    EXPECT_EQ(keys(t),
              (std::vector<std::string>{"a|a3", "a|a4", "a|#5", "a|#6", "a|#7", "a|#8", "b|b2", "b|b3"}));
    EXPECT_TRUE(t[0].second.big);
    EXPECT_EQ(t[1].second.item->id, "a4");
    EXPECT_FALSE(t[2].second.item);
    EXPECT_FALSE(t[2].second.big);
    // The last slot of a row is featured with no strip after it.
    s.indices["a"] = 50;
    EXPECT_EQ(keys(s.targets(worked())), (std::vector<std::string>{"a|#11", "b|b2", "b|b3"}));
}

TEST(StageState, MissingAndEmptyRows) {
    Geo g = worked();
    // No current row: nothing at all, even with rows after it.
    StageState s = stageWith({row("b", 1, 5, 5), row("c", 2, 5, 5)}, 0);
    EXPECT_TRUE(s.targets(g).empty());
    EXPECT_TRUE(s.labelTargets(g).empty());
    // A current row without slots keeps its heading; the rows below are placed as usual.
    s = stageWith({row("a", 0, 0, 0), row("b", 1, 2, 2)});
    EXPECT_EQ(keys(s.targets(g)), (std::vector<std::string>{"b|b0", "b|b1"}));
    ASSERT_EQ(s.labelTargets(g).size(), 2u);
    // The rows below stop at the first missing index; an empty row still gets its heading.
    s = stageWith({row("a", 0, 1, 1), row("b", 1, 0, 0), row("d", 3, 5, 5)});
    // Row 2 is missing, so row d at index 3 is never reached, and row b has no slots to place.
    EXPECT_EQ(keys(s.targets(g)), (std::vector<std::string>{"a|a0"}));
    auto labels = s.labelTargets(g);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[1].key, "b");
}

TEST(StageState, ListRowCountIsAtLeastTwo) {
    StageState s = stageWith({});
    Geo g = worked();
    // Rows needed are ceil((height - 311) / 239) + 1, but at least 2. At 550 that is 1 + 1 = 2,
    // and one point more makes it 2 + 1 = 3.
    struct {
        double height;
        std::int64_t rows;
    } cases[] = {{0, 2}, {311, 2}, {312, 2}, {311 + 239, 2}, {311 + 239 + 1, 3}, {311 + 239 * 5, 6}};
    for (auto c : cases) {
        s.height = c.height;
        EXPECT_EQ(s.listRowCount(g), c.rows) << c.height;
    }
}

TEST(StageState, UnsupportedMetricsGiveBoundedResults) {
    std::vector<StageRow> rows;
    for (int i = 0; i < 400; ++i)
        rows.push_back(row("r" + std::to_string(i), i, kMax, 2));
    // Enough rows, each with a huge total, that neither runs out first. Any bound seen below comes
    // from the geometry or the screen.
    StageState s = stageWith(rows);

    Geo noPitch = worked();
    noPitch.stripW = -14; // strip pitch 0
    // With no step between posters no strip can be laid out, in the current row or below it. The
    // same holds for the negative step that follows.
    auto t = s.targets(noPitch);
    EXPECT_EQ(keys(t), (std::vector<std::string>{"r0|r00"})); // the featured poster only
    noPitch.stripW = -100;
    EXPECT_EQ(s.targets(noPitch).size(), 1u);

    Geo noRowPitch = worked();
    noRowPitch.rowGap = -221; // row pitch 0
    // 180 + 41 - 221 = 0 leaves nothing to divide by, so the minimum of two rows applies, and with
    // the current row there are three headings.
    EXPECT_EQ(s.listRowCount(noRowPitch), 2);
    EXPECT_EQ(s.labelTargets(noRowPitch).size(), 3u);

    // A tiny pitch meets what the screen can show: one strip poster per pixel across, and rows to
    // cover its height in steps of a row block's fixed 41 points, and one more.
    Geo tiny = worked();
    tiny.stripW = 1e-300;
    tiny.gap = 0;
    tiny.stripH = 1e-13; // row pitch about 1e-13
    tiny.rowGap = -41;
    // Across is screen width times scale, as in 640 * 2 = 1280. Rows are ceil(height / 41) + 1, as
    // in 360 / 41 = 8.8, so 9 + 1 = 10.
    struct {
        gfx::Size screen;
        double scale;
        std::int64_t across, rows;
    } screens[] = {{{1920, 1080}, 1, 1920, 28}, {{640, 360}, 2, 1280, 10}, {{1280, 720}, 1.5, 1920, 19}};
    for (const auto& c : screens) {
        s.screen = c.screen;
        s.scale = c.scale;
        EXPECT_EQ(s.listRowCount(tiny), c.rows) << c.screen.width;
        t = s.targets(tiny);
        // One featured poster, then a full strip for the current row and for each row below: 1 +
        // 1920 * (1 + 28) = 55681 on the first screen.
        EXPECT_EQ(t.size(), std::size_t(1 + c.across * (1 + c.rows))) << c.screen.width;
    }

    for (double bad : {kInf, -kInf, kNaN}) {
        Geo g = worked();
        g.posterW = bad;
        EXPECT_TRUE(s.targets(g).empty());
        EXPECT_TRUE(s.labelTargets(g).empty());
        g = worked();
        g.rowGap = bad;
        EXPECT_EQ(s.listRowCount(g), 2);
        // A copy, so the bad width does not carry over into the next value tried.
        StageState sized = s;
        sized.width = bad;
        EXPECT_TRUE(sized.targets(worked()).empty());
    }

    // Row indices past the end of the integers are simply absent.
    StageState edge = stageWith({row("last", kMax, 3, 3)}, kMax);
    // The current row sits at the largest index, where adding one to find the next row would
    // overflow. Only its own posters come back.
    EXPECT_EQ(keys(edge.targets(worked())),
              (std::vector<std::string>{"last|last0", "last|last1", "last|last2"}));
    EXPECT_EQ(edge.labelTargets(worked()).size(), 1u);
}

TEST(StageState, FixedPartsAndTheCountdownPath) {
    auto panel = ui::View::make();
    auto ring = ui::View::make();
    auto progress = ui::ShapeLayer::make();
    StageState s = stageWith({});
    s.layoutFixedParts(*panel, *ring, *progress); // no geometry yet: nothing moves
    EXPECT_EQ(panel->frame(), gfx::Rect(0, 0, 0, 0));
    EXPECT_EQ(ring->frame(), gfx::Rect(0, 0, 0, 0));
    EXPECT_FALSE(progress->path());

    s.geo = worked();
    // The corner radius of the path is the metrics' radius plus 0.5, so 10 gives 10.5. With no
    // metrics set it is 6.5.
    for (auto [radius, r] : {std::pair<std::optional<double>, double>{std::nullopt, 6.5}, {10.0, 10.5}}) {
        if (radius) s.metrics = StageMetrics{270, 180, 520, 180, 120, 14, 18, *radius};
        s.layoutFixedParts(*panel, *ring, *progress);
        EXPECT_EQ(panel->frame(), gfx::Rect(182, 39, 520, 270));
        // The poster and panel together span 2 to 702 across and 39 to 309 down. The ring lies one
        // point outside that on every side.
        EXPECT_EQ(ring->frame(), gfx::Rect(1, 38, 702, 272));
        // The progress layer starts at 0, 0 because its frame is relative to the ring.
        EXPECT_EQ(progress->frame(), gfx::Rect(0, 0, 702, 272));
        ASSERT_TRUE(progress->path());
        // On Q = (0.5, 0.5, 701, 271): four sides and four clockwise corners, not closed.
        constexpr double pi = std::numbers::pi;
        // The path runs half a point inside the 702 x 272 ring on every side.
        const double minX = 0.5, minY = 0.5, maxX = 701.5, maxY = 271.5;
        gfx::Path expected;
        // Starts just after the top-left corner, so the last arc ends exactly here and the outline
        // meets without a closing element.
        expected.moveTo({minX + r, minY});
        expected.lineTo({maxX - r, minY});
        expected.addArc({maxX - r, minY + r}, r, -pi / 2, 0, true);
        expected.lineTo({maxX, maxY - r});
        expected.addArc({maxX - r, maxY - r}, r, 0, pi / 2, true);
        expected.lineTo({minX + r, maxY});
        expected.addArc({minX + r, maxY - r}, r, pi / 2, pi, true);
        expected.lineTo({minX, minY + r});
        expected.addArc({minX + r, minY + r}, r, pi, 3 * pi / 2, true);
        EXPECT_EQ(*progress->path(), expected) << r;
        const auto& elements = progress->path()->elements();
        // One move, four lines and four arcs. A closing element would make ten.
        ASSERT_EQ(elements.size(), 9u);
        EXPECT_EQ(elements[0].p, (gfx::Point{0.5 + r, 0.5}));
        EXPECT_EQ(elements[8].kind, gfx::Path::Element::Kind::Arc);
        EXPECT_EQ(elements[8].radius, r);
    }
}

} // namespace

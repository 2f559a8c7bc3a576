#include "VornStage/StagePreload.h"
#include "VornStage/StageState.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vorn;

namespace {

using Urls = std::vector<std::string>;

std::string url(const std::string& row, const char* kind, int k) {
    return "https://img.test/" + row + "/" + kind + "/" + std::to_string(k);
}

// A row whose `delivered` items carry every picture.
StageRow row(std::string key, std::int64_t index, std::int64_t total, int delivered) {
    StageRow r;
    r.key = key;
    r.index = index;
    r.total = total;
    for (int k = 0; k < delivered; ++k) {
        StageItem item;
        item.id = std::to_string(k);
        item.poster = url(key, "poster", k);
        item.posterSmall = url(key, "small", k);
        item.backdrop = url(key, "backdrop", k);
        r.items.push_back(item);
    }
    return r;
}

// The worked example: 1280 x 720, strip 120 + 14 (n = 11), rows of 180 + 41 + 18 (3 listed below).
StageState stageWith(std::vector<StageRow> rows, std::int64_t stage) {
    StageState s;
    for (auto& r : rows)
        s.rowAt[r.index] = r;
    s.stage = stage;
    s.width = 1280;
    s.height = 720;
    s.geo = Geo::from(StageMetrics{270, 180, 520, 180, 120, 14, 18, 6});
    return s;
}

void addBigPictures(Urls& out, const std::string& key, int k) {
    out.push_back(url(key, "poster", k));
    out.push_back(url(key, "backdrop", k));
}
void addStrip(Urls& out, const std::string& key, int from, int count) {
    for (int k = from; k < from + count; ++k)
        out.push_back(url(key, "small", k));
}

TEST(StagePreload, TheWorkedOrder) {
    std::vector<StageRow> rows;
    for (int r = 0; r < 8; ++r)
        rows.push_back(row("r" + std::to_string(r), r, 20, 20));
    StageState s = stageWith(rows, 2);
    s.indices = {{"r2", 3}, {"r3", 1}, {"r1", 0}, {"r4", 6}};
    ASSERT_EQ(s.listRowCount(*s.geo), 3);

    Urls want;
    addBigPictures(want, "r2", 4);
    addBigPictures(want, "r2", 2);
    addBigPictures(want, "r2", 5);
    addStrip(want, "r2", 4, 12);
    addBigPictures(want, "r3", 1);
    addBigPictures(want, "r1", 0);
    addBigPictures(want, "r4", 6);
    // The row above, then the three listed below and one more.
    addStrip(want, "r1", 0, 11);
    addStrip(want, "r3", 1, 11);
    addStrip(want, "r4", 6, 11);
    addStrip(want, "r5", 0, 11);
    addStrip(want, "r6", 0, 11);
    EXPECT_EQ(preloadUrls(s), want);
}

TEST(StagePreload, NothingWithoutGeometryAndAnEmptyListWithoutRows) {
    StageState s = stageWith({row("a", 0, 5, 5)}, 0);
    s.geo.reset();
    EXPECT_EQ(preloadUrls(s), std::nullopt);
    StageState none = stageWith({}, 0);
    EXPECT_EQ(preloadUrls(none), Urls{});
}

TEST(StagePreload, SlotsAtTheEdgesAreSkipped) {
    // Slot 0: nothing before it; items 1 and 2 first.
    StageState s = stageWith({row("a", 0, 30, 4)}, 0);
    Urls want;
    addBigPictures(want, "a", 1);
    addBigPictures(want, "a", 2);
    addStrip(want, "a", 1, 3); // only the delivered items, though the row has 30 slots
    EXPECT_EQ(preloadUrls(s), want);

    // Near the end of the delivered items.
    s.indices["a"] = 3;
    want.clear();
    addBigPictures(want, "a", 2);
    EXPECT_EQ(preloadUrls(s), want);
}

TEST(StagePreload, AMissingRowIsOnlySkipped) {
    // Row 1 is missing; rows 2 and 3 still contribute (as neighbour and as rows around).
    StageState s = stageWith({row("a", 0, 1, 1), row("c", 2, 1, 1), row("d", 3, 1, 1)}, 0);
    Urls want;
    addBigPictures(want, "c", 0);
    addStrip(want, "c", 0, 1);
    addStrip(want, "d", 0, 1);
    EXPECT_EQ(preloadUrls(s), want);
}

TEST(StagePreload, FieldsThatAreNoUrlAndRepeatedUrls) {
    StageRow r = row("a", 0, 4, 4);
    r.items[1].posterSmall = std::nullopt;
    r.items[1].poster = "";
    r.items[2].posterSmall = "not a url";
    r.items[3].posterSmall = r.items[2].poster;
    r.items[3].poster = r.items[2].poster;
    StageState s = stageWith({r}, 0);
    const std::string p2 = url("a", "poster", 2);
    // Item 1 gives only its backdrop, item 2 its poster and backdrop; in the strip only item 3 counts.
    EXPECT_EQ(preloadUrls(s), (Urls{url("a", "backdrop", 1), p2, url("a", "backdrop", 2), p2}));
}

// n = ceil(W / B) + 1 slots per row: the current row asks for n + 1 after its slot, the next for n
// from its slot; a narrow pitch asks for as many as the delivered items give, past any view count.
TEST(StagePreload, TheWidthSetsHowManySlotsEachRowAsksFor) {
    struct {
        double width, stripW, gap;
        int n;
    } cases[] = {{0, 120, 14, 1}, {1280, 120, 14, 11}, {1280, 2, 0, 641}};
    for (const auto& c : cases) {
        StageState s = stageWith({row("a", 0, 900, 900), row("b", 1, 900, 900)}, 0);
        s.width = c.width;
        s.geo->stripW = c.stripW;
        s.geo->gap = c.gap;
        s.indices["b"] = 4;
        Urls want;
        addBigPictures(want, "a", 1);
        addBigPictures(want, "a", 2);
        addStrip(want, "a", 1, c.n + 1);
        addBigPictures(want, "b", 4);
        addStrip(want, "b", 4, c.n);
        EXPECT_EQ(preloadUrls(s), want) << c.width << " " << c.stripW;
    }
}

TEST(StagePreload, UnsupportedMetricsPrefetchNothing) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    for (auto [stripW, gap] : {std::pair{0.0, 0.0}, {-20.0, 5.0}, {nan, 14.0}, {-inf, 14.0}}) {
        StageState s = stageWith({row("a", 0, 5, 5)}, 0);
        s.geo->stripW = stripW;
        s.geo->gap = gap;
        EXPECT_EQ(preloadUrls(s), Urls{});
    }
    // Positions at the end of the 64-bit range and a tiny pitch neither overflow nor run away.
    StageState s = stageWith({row("a", kMax, kMax, 3), row("b", kMax - 1, kMax, 3)}, kMax);
    s.indices["a"] = kMax;
    s.indices["b"] = 2;
    EXPECT_EQ(preloadUrls(s), (Urls{url("b", "poster", 2), url("b", "backdrop", 2), url("b", "small", 2)}));
    s.geo->stripW = 1e-10;
    s.geo->gap = 0;
    EXPECT_EQ(preloadUrls(s)->size(), 3u);
}

} // namespace

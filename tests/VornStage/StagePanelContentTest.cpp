/*
 * Checks the views that StagePanelContent::build puts into a container, by their frames, fonts,
 * colours and, in places, rendered pixels. The fixture keeps the container, colours and labels,
 * and a test changes these before it builds. Results are found by their index among the
 * container's subviews, so the order in which views are added is part of what is checked. A build
 * replaces the views of the one before, which lets a test run several cases on one container. Most
 * expected numbers belong to a featured height of 402, which is scale one, and a width of 600.
 */
#include "VornStage/StagePanelContent.h"
#include "VornStage/AppFont.h"
#include "VornStage/PaddedLabel.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vorn;
using gfx::Color;
using gfx::Font;
using gfx::FontWeight;
using gfx::Rect;

namespace {

// The accent expected when a test leaves the colours at their defaults.
constexpr double kOrange[] = {1, 122 / 255.0, 26 / 255.0};

// The height sets the scale, height / 402, so 402 x 0.3 gives 0.3. The width limits the overview,
// which takes 0.82 of it.
StageMetrics metricsAt(double featuredH, double backdropW = 600) {
    StageMetrics m;
    m.featuredH = featuredH;
    m.backdropW = backdropW;
    return m;
}

// Empty text leaves the overview unset. A test that wants an overview that is present but empty
// has to assign it afterwards.
StageItem item(std::string overview = "") {
    StageItem i;
    i.id = "dune";
    i.name = "Dune";
    if (!overview.empty()) i.overview = overview;
    return i;
}

// A role may be absent or an empty string; both cases are used below, and both show the name
// alone.
StagePerson person(std::string name, std::optional<std::string> role = std::nullopt) {
    return {std::move(name), std::move(role)};
}

// Long enough to fill twelve lines, the largest limit expected below, so that the label's height
// shows its line limit and not the length of the text.
const std::string kLong =
    "A long overview that runs over many lines of the panel. A long overview that runs over "
    "many lines of the panel. A long overview that runs over many lines of the panel. A "
    "long overview that runs over many lines of the panel. A long overview that runs over "
    "many lines of the panel. A long overview that runs over many lines of the panel. A "
    "long overview that runs over many lines of the panel. A long overview that runs over "
    "many lines of the panel. A long overview that runs over many lines of the panel. A "
    "long overview that runs over many lines of the panel. A long overview that runs over "
    "many lines of the panel. A long overview that runs over many lines of the panel. A "
    "long overview that runs over many lines of the panel. A long overview that runs over "
    "many lines of the panel. A long overview that runs over many lines of the panel.";

// Allows for rounding in computed sizes, where an exact comparison of doubles would fail.
void expectFrame(const ui::View& view, const Rect& want) {
    const Rect f = view.frame();
    EXPECT_NEAR(f.origin.x, want.origin.x, 1e-9);
    EXPECT_NEAR(f.origin.y, want.origin.y, 1e-9);
    EXPECT_NEAR(f.size.width, want.size.width, 1e-9);
    EXPECT_NEAR(f.size.height, want.size.height, 1e-9);
}

// GoogleTest makes a new fixture for each test, so changed colours, labels or bounds do not carry
// over to the next one.
class PanelContent : public testing::Test {
protected:
    // The metrics are optional so that a test can pass none; left out, they mean scale one.
    void build(const std::optional<StageItem>& i, const std::optional<StageCredits>& c = std::nullopt,
               std::optional<StageMetrics> m = metricsAt(402)) {
        StagePanelContent::build(*container, i, c, m, colors, labels);
    }
    const std::vector<std::shared_ptr<ui::View>>& views() const { return container->subviews(); }
    // A missing index or a view of another type throws here, which fails the test instead of
    // reading a wrong object. The reference belongs to the current build: ask again after the next
    // one, as that removes the view.
    ui::Label& label(std::size_t i) const { return dynamic_cast<ui::Label&>(*views().at(i)); }

    std::shared_ptr<ui::View> container = ui::View::make({0, 0, 600, 402});
    StageColors colors;
    StageLabels labels;
};

TEST_F(PanelContent, TitleAndOverviewAtScaleOne) {
    build(item(kLong));
    ASSERT_EQ(views().size(), 2u);
    ui::Label& title = label(0);
    // The width is 600 less a margin of 32 on both sides. The title ends at 26 + 40 = 66, and a
    // gap of 12 puts the next block at 78.
    EXPECT_EQ(title.frame(), Rect(32, 26, 536, 40));
    EXPECT_EQ(title.text(), "Dune");
    EXPECT_EQ(title.textColor(), Color::whiteColor());
    EXPECT_EQ(title.font(), Font::system(32, FontWeight::Heavy));
    EXPECT_EQ(title.numberOfLines(), 1);
    EXPECT_EQ(title.lineBreakMode(), gfx::LineBreakMode::TruncateTail);

    ui::Label& overview = label(1);
    // Absent credits keep the columns' reserve: six lines of 22.
    EXPECT_EQ(overview.numberOfLines(), 6);
    expectFrame(overview, Rect(32, 78, 492, 6 * 22)); // 0.82 x 600 is a hair under 492
    ASSERT_TRUE(overview.attributedText());
    const auto& run = overview.attributedText()->runs().at(0);
    EXPECT_EQ(run.text, kLong);
    EXPECT_EQ(run.attributes.font, Font::system(16));
    EXPECT_EQ(run.attributes.foregroundColor, Color::white(1, 0.9));
    ASSERT_TRUE(run.attributes.paragraphStyle);
    // Equal minimum and maximum pin each line to 22 whatever the font's own height, which is why
    // the height can be checked as lines x 22.
    EXPECT_EQ(run.attributes.paragraphStyle->minimumLineHeight, 22);
    EXPECT_EQ(run.attributes.paragraphStyle->maximumLineHeight, 22);
    EXPECT_EQ(run.attributes.paragraphStyle->lineBreakMode, gfx::LineBreakMode::TruncateTail);

    // A short overview keeps its fitted height.
    build(item("Short."));
    // 492 x 132 is the room for six lines. The label must not be stretched to it, and a height
    // under 30 leaves room for one line of 22 but not for two.
    EXPECT_EQ(label(1).frame().size.height, label(1).sizeThatFits({492, 132}).height);
    EXPECT_LT(label(1).frame().size.height, 30);
}

TEST_F(PanelContent, LineCountFollowsCreditsAndProgress) {
    StageCredits people{"dune", {person("Zendaya")}, {}};
    StageCredits empty{"dune", {}, {}};
    // Credits not yet known reserve the same room as credits with people, while credits known to
    // be empty free it: 6 lines become 12. A progress track costs one line in either case, giving
    // 5 and 11. A played value of -1 stands for no track.
    struct {
        std::optional<StageCredits> credits;
        double played;
        int lines;
    } cases[] = {
        {std::nullopt, -1, 6}, {people, -1, 6}, {empty, -1, 12}, {std::nullopt, 50, 5}, {empty, 50, 11}};
    for (const auto& c : cases) {
        StageItem i = item(kLong);
        i.played = c.played;
        build(i, c.credits);
        EXPECT_EQ(label(1).numberOfLines(), c.lines) << c.played;
        EXPECT_EQ(label(1).frame().size.height, 22 * c.lines);
    }
}

TEST_F(PanelContent, ProgressTrack) {
    // The track needs a value strictly between 0 and 100: neither an untouched item nor a finished
    // one has it.
    struct {
        double played;
        bool track;
    } cases[] = {{50, true}, {0.5, true}, {99.9, true}, {0, false}, {100, false}, {-1, false}};
    for (const auto& c : cases) {
        StageItem i = item();
        i.overview = ""; // empty text gives no overview label
        i.played = c.played;
        build(i);
        ASSERT_EQ(views().size(), c.track ? 2u : 1u) << c.played;
        if (!c.track) continue;
        // Without an overview the track sits one block gap below the title.
        const ui::View& track = *views()[1];
        EXPECT_EQ(track.frame(), Rect(32, 78, 240, 5));
        EXPECT_EQ(track.backgroundColor(), Color::white(1, 0.22));
        EXPECT_EQ(track.layer()->cornerRadius(), 3);
        ASSERT_EQ(track.subviews().size(), 1u);
        const ui::View& fill = *track.subviews()[0];
        // The fill is the plain fraction, without rounding or a least width: 0.5 percent of 240 is
        // 1.2.
        EXPECT_EQ(fill.frame(), Rect(0, 0, 240 * c.played / 100, 5));
        EXPECT_EQ(fill.backgroundColor(), Color::rgba(kOrange[0], kOrange[1], kOrange[2]));
        EXPECT_EQ(fill.layer()->cornerRadius(), 3);
    }

    // A bar height below 3 is drawn 3 high (at scale 0.3 it is 2).
    StageItem i = item();
    i.played = 50;
    build(i, std::nullopt, metricsAt(402 * 0.3));
    EXPECT_EQ(views()[1]->frame().size.height, 3);
}

TEST_F(PanelContent, TrackPixelsShowTheFillInTheAccent) {
    // A known opaque ground makes the translucent track's pixels predictable: white at 0.22 over
    // black gives red 0.22.
    container->setBackgroundColor(Color::black());
    colors.accent = "#00FF00";
    StageItem i = item();
    i.played = 50;
    build(i);
    auto image = ui::Compositor::render(*container, 1);
    ASSERT_TRUE(image);
    // At scale 1 a pixel is a point. Row 80 lies inside the track, which spans 78 to 83, and the x
    // offsets count from its left edge at 32: the fill ends at 120 and the track at 240.
    auto at = [&](int x, int y) { return Color::fromPremultipliedArgb(image->pixelAt(x, y)); };
    EXPECT_EQ(at(32 + 60, 80), Color::rgba(0, 1, 0)); // the fill
    EXPECT_NEAR(at(32 + 180, 80).red, 0.22, 0.01);    // the track, white at 0.22 over black
    EXPECT_EQ(at(32 + 250, 80), Color::black());      // past the track
}

TEST_F(PanelContent, ChipsStandRightAlignedInListOrder) {
    StageItem i = item();
    i.chips = {{"P", "plain"}, {"QQ", "gold"}, {"RRR", "muted"}};
    build(i);
    ASSERT_EQ(views().size(), 4u);
    // Chips are placed from the right edge leftwards, so the last in the list is added first and
    // the views run in reverse, while on screen they still read P, QQ, RRR.
    auto& r = dynamic_cast<PaddedLabel&>(*views()[1]);
    auto& q = dynamic_cast<PaddedLabel&>(*views()[2]);
    auto& p = dynamic_cast<PaddedLabel&>(*views()[3]);
    EXPECT_EQ(r.text(), "RRR");
    EXPECT_EQ(q.text(), "QQ");
    EXPECT_EQ(p.text(), "P");
    // The last chip ends at the right margin of 32, and each chip before it ends 6 short of its
    // neighbour.
    EXPECT_DOUBLE_EQ(r.frame().maxX(), 600 - 32);
    EXPECT_DOUBLE_EQ(q.frame().maxX(), r.frame().minX() - 6);
    EXPECT_DOUBLE_EQ(p.frame().maxX(), q.frame().minX() - 6);
    for (auto* chip : {&p, &q, &r}) {
        const gfx::Size fit = chip->sizeThatFits({0, 0});
        EXPECT_EQ(chip->frame().size, fit);
        // Centred in the band from 365 to 384.
        EXPECT_DOUBLE_EQ(chip->frame().minY() + chip->frame().size.height / 2, 365 + 19 / 2.0);
    }
}

TEST_F(PanelContent, ChipKinds) {
    // Kinds are matched with their case: "Gold" is not "gold", and a kind that is not known takes
    // the look of "plain".
    struct {
        const char* kind;
        Color text, background;
        bool italic;
        FontWeight weight;
        double kern;
        double border; // alpha; 0 for none
    } cases[] = {
        {"gold", Color::black(), Color::rgba(0.96, 0.77, 0.09), true, FontWeight::Heavy, 0, 0},
        {"muted", Color::white(0.88), Color::black().withAlpha(0.35), false, FontWeight::Semibold, 0.4, 0.2},
        {"plain", Color::whiteColor(), Color::black().withAlpha(0.35), true, FontWeight::Heavy, 0, 0.32},
        {"Gold", Color::whiteColor(), Color::black().withAlpha(0.35), true, FontWeight::Heavy, 0, 0.32},
    };
    for (const auto& c : cases) {
        auto chip = StagePanelContent::chipView({"HD", c.kind}, 11);
        EXPECT_EQ(chip->inset, (gfx::EdgeInsets{1, 6, 1, 6})) << c.kind;
        ASSERT_TRUE(chip->attributedText());
        const auto& run = chip->attributedText()->runs().at(0);
        EXPECT_EQ(run.text, "HD");
        EXPECT_EQ(run.attributes.foregroundColor, c.text) << c.kind;
        Font font = Font::system(11, c.weight);
        EXPECT_EQ(run.attributes.font, c.italic ? withItalic(font) : font) << c.kind;
        EXPECT_EQ(run.attributes.kern, c.kern) << c.kind;
        EXPECT_EQ(chip->backgroundColor(), c.background) << c.kind;
        EXPECT_EQ(chip->layer()->cornerRadius(), 5);
        EXPECT_TRUE(chip->clipsToBounds());
        EXPECT_EQ(chip->layer()->borderWidth(), c.border > 0 ? 1 : 0) << c.kind;
        // The border colour matters only where a border is drawn, so it is not checked for gold.
        if (c.border > 0) {
            EXPECT_EQ(chip->layer()->borderColor(), Color::white(1, c.border)) << c.kind;
        }
        EXPECT_EQ(chip->frame().size, (gfx::Size{0, 0})); // neither sized nor placed
    }
    // Insets and corner radius grow with the font size: 6 at the sides and radius 5 for size 11
    // become 11 and 9 for size 20.
    auto big = StagePanelContent::chipView({"HD", "plain"}, 20);
    EXPECT_EQ(big->inset, (gfx::EdgeInsets{2, 11, 2, 11}));
    EXPECT_EQ(big->layer()->cornerRadius(), 9);
}

TEST_F(PanelContent, CreditColumnsStandAtTheirBottom) {
    StageCredits credits{"dune",
                         {person("Timothée Chalamet", "Paul"), person("Zendaya", "")},
                         {person("Denis Villeneuve", "Director"), person("Hans Zimmer")}};
    build(item(), credits);
    // Title, then the cast's heading, bar and two lines, then the crew's.
    ASSERT_EQ(views().size(), 9u);
    // Margins of 32 and a gap of 28 leave 600 - 64 - 28 = 508 for the columns, shared two to one:
    // about 338.67 for the cast and 169.33 for the crew.
    const double castW = 1016.0 / 3, crewW = 508.0 / 3;
    const Rect castFrames[] = {
        {32, 281, castW, 17}, {32, 301, 22, 3}, {32, 311, castW, 19}, {32, 334, castW, 19}};
    const double crewX = 28 + 32 + castW;
    const Rect crewFrames[] = {
        {crewX, 281, crewW, 17}, {crewX, 301, 22, 3}, {crewX, 311, crewW, 19}, {crewX, 334, crewW, 19}};
    // The cast's four views take the indexes 1 to 4 and the crew's 5 to 8.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(views()[1 + k]->frame(), castFrames[k]) << k;
        EXPECT_EQ(views()[5 + k]->frame(), crewFrames[k]) << k;
    }
    EXPECT_NEAR(crewX, 398.67, 0.005);

    ui::Label& heading = label(1);
    EXPECT_EQ(heading.text(), "CAST");
    EXPECT_EQ(heading.font(), withItalic(Font::system(13, FontWeight::Heavy)));
    EXPECT_EQ(heading.textColor(), Color::whiteColor());
    EXPECT_EQ(views()[2]->backgroundColor(), Color::rgba(kOrange[0], kOrange[1], kOrange[2]));
    EXPECT_EQ(views()[2]->layer()->cornerRadius(), 1.5);
    EXPECT_EQ(label(5).text(), "CREW");

    // Cast: the name, "  as " in the accent and the role in grey; an empty role shows the name alone.
    const Color accent = Color::rgba(kOrange[0], kOrange[1], kOrange[2]);
    using Run = gfx::AttributedString::Run;
    auto run = [](std::string text, Font font, Color color) {
        gfx::TextAttributes a;
        a.font = font;
        a.foregroundColor = color;
        return Run{std::move(text), a};
    };
    const Run name = run("Timothée Chalamet", Font::system(15, FontWeight::Medium), Color::whiteColor());
    // Comparing the whole list also checks the number and order of the runs, and that the spaces
    // around "as" belong to the middle one.
    EXPECT_EQ(label(3).attributedText()->runs(),
              (std::vector<Run>{name, run("  as ", Font::system(13, FontWeight::Semibold), accent),
                                run("Paul", Font::system(13), Color::white(0.74))}));
    // An empty role must leave neither a stray "as" nor an empty run behind.
    EXPECT_EQ(label(4).attributedText()->runs().size(), 1u);
    EXPECT_EQ(label(4).text(), "Zendaya");
    // Crew: two spaces and the role, in the accent.
    EXPECT_EQ(label(7).attributedText()->runs().at(1), run("  Director", Font::system(13), accent));
    EXPECT_EQ(label(8).text(), "Hans Zimmer");
    EXPECT_EQ(label(3).lineBreakMode(), gfx::LineBreakMode::TruncateTail);
    EXPECT_EQ(label(3).numberOfLines(), 1);
}

TEST_F(PanelContent, ColumnsShowOnlyForTheirPeople) {
    labels.crew = "Équipe";
    build(item(), StageCredits{"dune", {}, {person("Denis Villeneuve")}});
    ASSERT_EQ(views().size(), 4u); // title, crew heading, bar, one line
    // Headings are put in capitals beyond ASCII too, so é becomes É.
    EXPECT_EQ(label(1).text(), "ÉQUIPE");
    // The crew keeps its place on the right although no cast stands beside it; the missing column
    // adds no views, so its heading moves up to index 1.
    EXPECT_NEAR(views()[1]->frame().minX(), 398.67, 0.005);
    // Columns stand at the bottom each on its own: one line ends at 353 as two do.
    EXPECT_EQ(views()[3]->frame().maxY(), 353);
    // Counted up from the bottom: line, gap, bar, gap, heading, which gives 304. A second line
    // would move the heading up by 19 + 4 to 281.
    EXPECT_EQ(views()[1]->frame().minY(), 353 - 19 - 7 - 3 - 3 - 17);

    // Credits that are there but hold nobody add no headings; the title is all that remains.
    build(item(), StageCredits{"dune", {}, {}});
    EXPECT_EQ(views().size(), 1u);
}

TEST_F(PanelContent, AccentThatIsNoColourIsWhite) {
    // A colour name is not understood as an accent, and the fallback is white, not the default
    // orange.
    colors.accent = "orange";
    StageItem i = item();
    i.played = 50;
    build(i, StageCredits{"dune", {}, {person("Denis Villeneuve", "Director")}});
    // With a track present the views are title, track, heading, bar and line, so the bar is at 3
    // and the line at 4.
    EXPECT_EQ(views()[1]->subviews()[0]->backgroundColor(), Color::whiteColor());
    EXPECT_EQ(views()[3]->backgroundColor(), Color::whiteColor());
    EXPECT_EQ(label(4).attributedText()->runs().at(1).attributes.foregroundColor, Color::whiteColor());
}

TEST_F(PanelContent, LeavesTheContainerEmptyWithoutWhatItNeeds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // No item, no metrics, a width of zero or less, or a height that gives no usable scale each
    // stop the build. 8.97 lies just under the smallest height that builds, 9. The sign alone does
    // not decide: -8.97 builds nothing, yet -402 builds in the next test.
    struct {
        std::optional<StageItem> item;
        std::optional<StageMetrics> metrics;
        Rect bounds;
    } cases[] = {
        {std::nullopt, metricsAt(402), {0, 0, 600, 402}}, {item(), std::nullopt, {0, 0, 600, 402}},
        {item(), metricsAt(402), {0, 0, 0, 402}},         {item(), metricsAt(402), {0, 0, -5, 402}},
        {item(), StageMetrics{}, {0, 0, 600, 402}}, // the record default featuredH 0
        {item(), metricsAt(8.97), {0, 0, 600, 402}},      {item(), metricsAt(-8.97), {0, 0, 600, 402}},
        {item(), metricsAt(nan), {0, 0, 600, 402}},       {item(), metricsAt(inf), {0, 0, 600, 402}},
    };
    for (const auto& c : cases) {
        // Without this view the check would also pass if build returned early and left old content
        // standing; clearing has to happen even when nothing is built.
        container->addSubview(ui::View::make()); // something to remove
        container->setBounds(c.bounds);
        build(c.item, std::nullopt, c.metrics);
        EXPECT_TRUE(views().empty());
    }
    // At 9 points the line height is 1, and the overview still gets two lines.
    container->setBounds({0, 0, 600, 402});
    build(item(kLong), std::nullopt, metricsAt(9));
    ASSERT_EQ(views().size(), 2u);
    EXPECT_EQ(label(1).numberOfLines(), 2);
}

// No frames are expected here, since such input has no sensible layout. What counts is that views
// are still built and can be drawn.
TEST_F(PanelContent, OddMetricsBuildWithoutFailing) {
    StageCredits credits{"dune", {person("A", "B")}, {person("C", "D")}};
    StageItem i = item(kLong);
    i.played = 30;
    i.chips = {{"HD", "gold"}};
    // The large heights go far beyond the range of integers, where converting a double directly is
    // undefined in C++, and the width is not a number in every round.
    for (double h : {-402.0, -1e6, 1e6, 1e15, 1e300}) {
        build(i, credits, metricsAt(h, std::numeric_limits<double>::quiet_NaN()));
        EXPECT_FALSE(views().empty()) << h;
        // Rendering is included because odd frames, radii and font sizes are put to use only when
        // drawn.
        auto image = ui::Compositor::render(*container, 1);
        EXPECT_TRUE(image);
    }
}

} // namespace

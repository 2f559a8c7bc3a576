/*
 * Builds hero layers from model records with HeroLayerBuilder and checks the views that come out:
 * their classes, order, frames, colours and text. A test fills a HeroModelRecord, the fixture's
 * build() hands it to the builder together with the shared layer, and the result is read back by
 * position in the layer's subviews. The returned credits container is kept in the fixture, and is
 * null when no people are shown. Positions depend on which parts the model has, so the class list
 * is usually asserted before views are picked out by index. Images are written as files and arrive
 * once the main run loop is run.
 */
#include "VornStage/HeroLayerBuilder.h"
#include "VornStage/AppFont.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Url.h"
#include "platform/images/ImageManager.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace vorn;
using gfx::Color;
using gfx::Rect;

namespace {

const gfx::AffineTransform kSlant{1, 0, -0.22, 1, 0, 0};
// What the builder uses as primary colour when a test leaves builder.colors alone. A primary that
// is set but does not parse gives white instead, see ColoursAsParsedOrTheirFallbacks.
const Color kOrange = Color::rgba(1, 122.0 / 255, 26.0 / 255); // "#FF7A1A"

// Compares the four numbers one by one with a small tolerance, because the expected values are
// sums of fitted text sizes and may differ in the last bits. The checks do not stop the test, so
// one bad rect reports each wrong side under its label.
void expectRect(const Rect& got, const Rect& want, const char* what) {
    EXPECT_NEAR(got.origin.x, want.origin.x, 1e-6) << what;
    EXPECT_NEAR(got.origin.y, want.origin.y, 1e-6) << what;
    EXPECT_NEAR(got.size.width, want.size.width, 1e-6) << what;
    EXPECT_NEAR(got.size.height, want.size.height, 1e-6) << what;
}

// The shadow shared by the title, the search line, the credit headings and the names. Detail lines
// in the credits have none, which CreditsColumns checks by their shadow opacity of 0.
void expectShadow(const ui::View& v) {
    const auto& l = *v.layer();
    EXPECT_EQ(l.shadowColor(), Color::black());
    EXPECT_EQ(l.shadowOpacity(), 0.9);
    EXPECT_EQ(l.shadowRadius(), 3);
    EXPECT_EQ(l.shadowOffset(), (gfx::Size{0, 1}));
}

// Sets font and colour and leaves the other attributes at their defaults. Comparing whole runs
// with this therefore also fails if a run carries something extra, such as a paragraph style.
gfx::TextAttributes attrs(const gfx::Font& font, const Color& color) {
    gfx::TextAttributes a;
    a.font = font;
    a.foregroundColor = color;
    return a;
}

// Turns off the slant that a chip record has by default, so the row tests can compare plain
// frames. Weight and colours stay at the record's defaults.
HeroChipRecord chipOf(std::string label) {
    HeroChipRecord c;
    c.label = std::move(label);
    c.italic = false;
    return c;
}

// A missing prefix and an empty one are different inputs: the empty one still puts a space before
// the detail, the missing one adds nothing. An accented person has the detail in the primary
// colour instead of the secondary one.
HeroPersonRecord personOf(std::string name, std::optional<std::string> detail = {},
                          std::optional<std::string> prefix = {}, bool accent = false) {
    return {std::move(name), std::move(detail), std::move(prefix), accent};
}

// A hero of 1000 x 600 with the top inset 18: text width f = 606, logo box bottom at 98.
class HeroLayerBuilderTest : public testing::Test {
protected:
    // The text column runs from 24 to 630 and the credits from 670 to 976, so 24 + 606 + 40 + 306
    // + 24 = 1000. The logo box is 80 high, from 18 to 98. Googletest makes a new fixture for each
    // test, so changes to the builder do not carry over to the next one.
    HeroLayerBuilderTest() {
        builder.width = 1000;
        builder.height = 600;
        builder.topInset = 18;
    }

    // Can be called repeatedly in one test: a build first clears what the layer held, so indexes
    // start again at 0. It also replaces credits, so a container from an earlier build has to be
    // read before the next call.
    std::shared_ptr<ui::View> build(const std::optional<HeroModelRecord>& m) {
        credits = builder.build(layer, m);
        return credits;
    }
    // Lists class names in subview order, which lets one comparison check which parts exist, that
    // no others do, and how they are stacked.
    std::vector<std::string> classes(const ui::View& v) const {
        std::vector<std::string> out;
        for (auto& s : v.subviews())
            out.push_back(s->className());
        return out;
    }
    // Gives null when the view at i is of another type than T, so the callers that use the result
    // directly rely on the class list having been checked or on a known model.
    template <typename T = ui::View> std::shared_ptr<T> at(std::size_t i) const {
        return std::dynamic_pointer_cast<T>(layer->subviews().at(i));
    }
    // A file URL of a w x h image in points.
    std::string imageUrl(const std::string& name, int w, int h) {
        // The name decides the path, so two images in one test need different names, or the second
        // file would overwrite the first and share its URL.
        std::string path = dir.file(name + ".png");
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns a string.
        EXPECT_TRUE(gfx::Image::make(w, h)->writePng(path));
        return core::Url::fromPath(path).absoluteString();
    }

    HeroLayerBuilder builder;
    std::shared_ptr<ui::View> layer = ui::View::make({0, 0, 1000, 600});
    std::shared_ptr<ui::View> credits;
    test::TempDir dir;
};

TEST_F(HeroLayerBuilderTest, NoModelOrNoWidthLeavesTheLayerEmpty) {
    HeroModelRecord m;
    m.title = "Dune";
    m.airing = "Live";
    // NaN compares false with everything, so a plain test for width <= 0 would let it through. It
    // has to be treated like the zero and negative widths.
    for (double w : {0.0, -10.0, std::nan("")}) {
        layer->addSubview(ui::View::make()); // what an earlier build left
        builder.width = w;
        EXPECT_FALSE(build(m)) << w;
        EXPECT_TRUE(layer->subviews().empty()) << w;
    }
    // A good width again, so the missing model is the one reason left for an empty layer.
    builder.width = 1000;
    layer->addSubview(ui::View::make());
    EXPECT_FALSE(build(std::nullopt));
    EXPECT_TRUE(layer->subviews().empty());
    EXPECT_FALSE(builder.build(nullptr, m));
}

TEST_F(HeroLayerBuilderTest, SearchShowsThePillAndOneTitleLineOnly) {
    HeroModelRecord m;
    // The search kind drops the chips, overview and cast set below, even with showCredits on. They
    // are filled in to prove that.
    m.kind = "search";
    m.title = "Results for dune";
    m.airing = "live now";
    m.chips = {chipOf("HD")};
    m.overview = "Sand.";
    m.showCredits = true;
    m.cast = {personOf("Paul")};
    // Differs from the fixture's 18 to tell the two tops apart: the line follows the inset to 40
    // while the pill stays at 32.
    builder.topInset = 40;
    build(m);
    EXPECT_FALSE(credits);
    ASSERT_EQ(classes(*layer), (std::vector<std::string>{"HeroPaddedLabel", "Label"}));

    auto pill = at<HeroPaddedLabel>(0);
    EXPECT_EQ(pill->text(), "LIVE NOW");
    EXPECT_EQ(pill->inset, (gfx::EdgeInsets{6, 14, 6, 14}));
    EXPECT_EQ(pill->font(), appFont(12, 700));
    EXPECT_EQ(pill->textColor(), Color::whiteColor());
    EXPECT_EQ(pill->backgroundColor(), Color::black().withAlpha(0.6));
    EXPECT_EQ(pill->layer()->cornerRadius(), 14);
    EXPECT_EQ(pill->layer()->borderWidth(), 1);
    EXPECT_EQ(pill->layer()->borderColor(), kOrange);
    EXPECT_TRUE(pill->layer()->masksToBounds());
    // Sized to fit, centred across the hero, its top at 32 whatever the top inset.
    EXPECT_EQ(pill->bounds().size, pill->sizeThatFits({0, 0}));
    EXPECT_NEAR(pill->frame().midX(), 500, 1e-9);
    EXPECT_NEAR(pill->frame().minY(), 32, 1e-9);

    auto line = at<ui::Label>(1);
    EXPECT_EQ(line->text(), "Results for dune");
    EXPECT_EQ(line->font(), appFont(20, 700));
    EXPECT_EQ(line->numberOfLines(), 1);
    EXPECT_EQ(line->lineBreakMode(), gfx::LineBreakMode::TruncateTail);
    EXPECT_TRUE(line->transform().isIdentity());
    expectShadow(*line);
    expectRect(line->frame(), {24, 40, 606, 28}, "search line");
}

TEST_F(HeroLayerBuilderTest, DefaultLayoutStacksItsPartsUnderTheLogoBox) {
    HeroModelRecord m;
    m.title = "Dune: Part Two";
    m.airing = "new";
    m.libraryChip = "in library";
    m.episode = "S1 E2 The Sleeper";
    m.chips = {chipOf("HD"), chipOf("2024")};
    m.genres = {chipOf("Drama")};
    m.overview = "Paul Atreides unites with the Fremen.";
    m.showCredits = true;
    m.cast = {personOf("Timothée")};
    build(m);
    // The order is airing pill, title, accent bar, library chip, episode, two chips, one genre
    // chip, overview, credits. The indexes 1 to 9 used below rest on it.
    ASSERT_EQ(
        classes(*layer),
        (std::vector<std::string>{"HeroPaddedLabel", "Label", "View", "HeroPaddedLabel", "Label",
                                  "HeroPaddedLabel", "HeroPaddedLabel", "HeroPaddedLabel", "Label", "View"}));

    // Title: not upper-cased, slanted, its left edge at 24 and its bottom 4 above the box's bottom.
    auto title = at<ui::Label>(1);
    EXPECT_EQ(title->text(), "Dune: Part Two");
    EXPECT_EQ(title->numberOfLines(), 2);
    EXPECT_EQ(title->transform(), kSlant);
    expectShadow(*title);
    // The title is fitted into the column's width and 56 points of height, then made 6 wider but
    // held to the column: a fitted width of 300 gives 306, one of 603 gives 606 and not 609.
    const gfx::Size fit = title->sizeThatFits({606, 56});
    EXPECT_EQ(title->bounds(), Rect(0, 0, std::min(fit.width + 6, 606.0), fit.height));
    // Position is checked through centre and bounds, which describe the label before its slant is
    // applied.
    EXPECT_NEAR(title->center().x - title->bounds().size.width / 2, 24, 1e-9);
    EXPECT_NEAR(title->center().y + fit.height / 2, 94, 1e-9);
    EXPECT_FALSE(title->isHidden());

    auto bar = at(2);
    // The bar fills the last 4 points of the logo box, 94 to 98, directly under the title. The
    // next part starts 8 below the box, at 106.
    expectRect(bar->frame(), {24, 94, 40, 4}, "accent bar");
    EXPECT_EQ(bar->backgroundColor(), kOrange);
    EXPECT_EQ(bar->layer()->cornerRadius(), 2);

    // Library chip: right edge on the text column's, bottom on the title's bottom line.
    auto library = at<HeroPaddedLabel>(3);
    EXPECT_EQ(library->text(), "IN LIBRARY");
    EXPECT_EQ(library->inset, (gfx::EdgeInsets{3, 8, 3, 8}));
    EXPECT_EQ(library->font(), appFont(11, 700));
    EXPECT_EQ(library->backgroundColor(), Color::rgba(0.086, 0.639, 0.29));
    EXPECT_EQ(library->layer()->cornerRadius(), 4);
    EXPECT_EQ(library->frame().size, library->sizeThatFits({0, 0}));
    EXPECT_NEAR(library->frame().maxX(), 630, 1e-9);
    EXPECT_NEAR(library->frame().maxY(), 94, 1e-9);

    auto episode = at<ui::Label>(4);
    EXPECT_EQ(episode->font(), appFont(17, 700));
    EXPECT_EQ(episode->alpha(), 0.92);
    EXPECT_EQ(episode->numberOfLines(), 2);
    const double episodeH = episode->sizeThatFits({606, 48}).height;
    // A height of 0 would let the frame check below pass for an episode label that shows nothing.
    ASSERT_GT(episodeH, 0);
    expectRect(episode->frame(), {24, 106, 606, episodeH}, "episode");
    // From here y follows the builder's cursor, the bottom of the last part placed. With chips 18
    // high, a row starting from cursor 130 has its top at 138 and leaves the cursor at 156, and
    // the next row starts at 164.
    double y = 106 + episodeH;

    // Chip rows: tops 8 under the cursor, 8 apart, no wrapping; the cursor moves by the tallest + 8.
    auto hd = at(5), year = at(6), drama = at(7);
    EXPECT_NEAR(hd->frame().minX(), 24, 1e-9);
    EXPECT_NEAR(hd->frame().minY(), y + 8, 1e-9);
    EXPECT_NEAR(year->frame().minX(), hd->frame().maxX() + 8, 1e-9);
    EXPECT_NEAR(year->frame().minY(), y + 8, 1e-9);
    y += std::max(hd->bounds().size.height, year->bounds().size.height) + 8;
    EXPECT_NEAR(drama->frame().minX(), 24, 1e-9);
    EXPECT_NEAR(drama->frame().minY(), y + 8, 1e-9);
    y += drama->bounds().size.height + 8;

    // Overview: 18-point lines, fitted to its text; it does not move the cursor.
    auto overview = at<ui::Label>(8);
    ASSERT_TRUE(overview->attributedText());
    const auto& run = overview->attributedText()->runs().at(0);
    EXPECT_EQ(run.attributes.font, appFont(12, 500));
    EXPECT_EQ(run.attributes.foregroundColor, Color::whiteColor());
    EXPECT_EQ(run.attributes.paragraphStyle->minimumLineHeight, 18);
    EXPECT_EQ(run.attributes.paragraphStyle->maximumLineHeight, 18);
    EXPECT_EQ(run.attributes.paragraphStyle->lineBreakMode, gfx::LineBreakMode::TruncateTail);
    EXPECT_EQ(overview->numberOfLines(), 0);
    expectRect(overview->frame(), {24, y + 8, 606, 18}, "overview"); // one line

    ASSERT_TRUE(credits);
    EXPECT_EQ(credits, at(9));
    // The credits start at the overview's top, which is possible because the overview leaves the
    // cursor where it was.
    expectRect(credits->frame(), {670, y + 8, 306, 200}, "credits");
    EXPECT_EQ(credits->alpha(), 1);
}

TEST_F(HeroLayerBuilderTest, CursorRoomAndMissingParts) {
    // Without episode and chip rows the overview sits 8 under the logo box.
    HeroModelRecord m;
    m.title = "Dune";
    m.overview = "Sand.";
    m.showCredits = true; // but no people: no container
    build(m);
    EXPECT_FALSE(credits);
    ASSERT_EQ(classes(*layer), (std::vector<std::string>{"Label", "View", "Label"}));
    // The logo box ends at 98 even without a logo, and the overview follows at 98 + 8 = 106. With
    // no airing, episode or chips the overview is the third view.
    EXPECT_NEAR(at(2)->frame().minY(), 106, 1e-9);

    // An overview whose top is already below the view still gets 18 points of room.
    builder.height = 50;
    build(m);
    // The room is 50 - 106 = -56 here, which is raised to the height of one line.
    expectRect(at(2)->frame(), {24, 106, 606, 18}, "overview below the view");

    // A long overview is held to the room left in the view.
    builder.height = 160;
    std::string longText;
    // The text has to need more than three lines of 18 at this width. The room is 160 - 106 = 54,
    // and a shorter text would be fitted below that and never meet the limit.
    for (int i = 0; i < 80; ++i)
        longText += "word ";
    m.overview = longText;
    build(m);
    expectRect(at(2)->frame(), {24, 106, 606, 54}, "overview in 54 points of room");
}

// Text, secondary and primary colours as parsed, or white, gray and white when they do not parse;
// the title is white whatever the text colour.
TEST_F(HeroLayerBuilderTest, ColoursAsParsedOrTheirFallbacks) {
    const struct {
        HeroColorsRecord colors;
        Color text, secondary, primary;
    } cases[] = {
        {{"#00FF00", "#0000FF", "#FF0000"}, Color::rgba(0, 1, 0), Color::rgba(0, 0, 1), Color::rgba(1, 0, 0)},
        {{"no colour", "#12", "rgb(1)"}, Color::whiteColor(), Color::gray(), Color::whiteColor()},
    };
    HeroModelRecord m;
    m.title = "Dune";
    m.overview = "Sand.";
    m.showCredits = true;
    // The detail has no prefix, so its first run is the detail itself, in the secondary colour. A
    // prefix would put a run in the primary colour ahead of it.
    m.cast = {personOf("Paul", "Duke")};
    // Adds the pill at index 0 and so moves the title to 1, the bar to 2 and the overview to 3.
    m.airing = "x";
    for (const auto& c : cases) {
        builder.colors = c.colors;
        build(m);
        const std::string which = c.colors.text;
        EXPECT_EQ(at(0)->layer()->borderColor(), c.primary) << which;           // the airing pill
        EXPECT_EQ(at<ui::Label>(1)->textColor(), Color::whiteColor()) << which; // the title
        EXPECT_EQ(at(2)->backgroundColor(), c.primary) << which;                // the accent bar
        EXPECT_EQ(at<ui::Label>(3)->attributedText()->runs()[0].attributes.foregroundColor, c.text) << which;
        ASSERT_TRUE(credits);
        const auto& column = credits->subviews();
        EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(column.at(0))->textColor(), c.text)
            << which; // heading
        EXPECT_EQ(column.at(1)->backgroundColor(), c.primary) << which;
        EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(column.at(2))->textColor(), c.text) << which; // name
        auto detail = std::dynamic_pointer_cast<ui::Label>(column.at(3));
        EXPECT_EQ(detail->attributedText()->runs()[0].attributes.foregroundColor, c.secondary) << which;
    }
}

TEST_F(HeroLayerBuilderTest, CreditsColumns) {
    HeroModelRecord m;
    m.title = "Dune";
    m.showCredits = true;
    // Upper-casing turns the single ß into SS, so the heading grows by a letter; a conversion
    // letter by letter would miss this.
    m.crewHeading = "Crew straße";
    // The four people cover an empty prefix, an empty detail, a prefix with accent, and a detail
    // with no prefix.
    m.crew = {personOf("Denis", "Director", ""), personOf("Greig", ""), personOf("Hans", "Music", "by", true),
              personOf("Joe", "Editor")};
    build(m);
    ASSERT_TRUE(credits);
    // Only the crew column, at x c + 12 with c = (306 - 12) / 2 = 147.
    const double c = 147, x = 159;
    // Belongs to the first build. The build with cast further down makes a new container, which is
    // read through credits again.
    const auto& parts = credits->subviews();
    // Heading and bar, four names, and three details, since Greig's is empty.
    ASSERT_EQ(parts.size(), 2u + 4 + 3);

    auto heading = std::dynamic_pointer_cast<ui::Label>(parts[0]);
    EXPECT_EQ(heading->text(), "CREW STRASSE");
    EXPECT_EQ(heading->font(), appFont(11, 700));
    EXPECT_EQ(heading->transform(), kSlant);
    expectShadow(*heading);
    expectRect(heading->frame(), {x, 0, c, 14}, "heading");
    expectRect(parts[1]->frame(), {x, 17, 22, 3}, "column bar");
    EXPECT_EQ(parts[1]->layer()->cornerRadius(), 1.5);
    EXPECT_EQ(parts[1]->backgroundColor(), kOrange);

    // Lines: name 14, detail 13, 4 between people; no detail line for an empty detail.
    struct Line {
        std::size_t index;
        double y, h;
    };
    // Names start at 25, 5 below the bar. Denis takes 14 + 13 and ends at 52, so Greig starts at
    // 56. With no detail he ends at 70, Hans starts at 74 and ends at 101, and Joe starts at 105.
    for (Line l : {Line{2, 25, 14}, Line{3, 39, 13}, Line{4, 56, 14}, Line{5, 74, 14}, Line{6, 88, 13},
                   Line{7, 105, 14}, Line{8, 119, 13}})
        expectRect(parts[l.index]->frame(), {x, l.y, c, l.h}, "credit line");

    auto name = std::dynamic_pointer_cast<ui::Label>(parts[2]);
    EXPECT_EQ(name->text(), "Denis");
    EXPECT_EQ(name->font(), appFont(11, 500));
    EXPECT_TRUE(name->transform().isIdentity());
    expectShadow(*name);

    using Run = gfx::AttributedString::Run;
    auto runs = [&](std::size_t i) {
        return std::dynamic_pointer_cast<ui::Label>(parts[i])->attributedText()->runs();
    };
    const Color grey = Color::rgba(0x9E / 255.0, 0x9E / 255.0, 0x9E / 255.0);
    // An empty prefix still puts one space in the primary colour before the detail.
    EXPECT_EQ(runs(3), (std::vector<Run>{{" ", attrs(appFont(10, 500), kOrange)},
                                         {"Director", attrs(appFont(10, 400), grey)}}));
    EXPECT_EQ(runs(6), (std::vector<Run>{{"by ", attrs(appFont(10, 500), kOrange)},
                                         {"Music", attrs(appFont(10, 400), kOrange)}}));
    EXPECT_EQ(runs(8), (std::vector<Run>{{"Editor", attrs(appFont(10, 400), grey)}}));
    EXPECT_EQ(parts[3]->layer()->shadowOpacity(), 0);

    // Hidden credits are built at alpha 0; without people, or without showCredits, there are none.
    builder.creditsHidden = true;
    m.cast = {personOf("Zendaya")};
    build(m);
    // Hidden credits are still built and returned, at alpha 0, so a null result means that there
    // are no credits to show.
    ASSERT_TRUE(credits);
    EXPECT_EQ(credits->alpha(), 0);
    // The cast column comes first with heading, bar and one name, followed by the crew's nine
    // views as before. The crew needs no cast to keep its place at 159, and the cast starts at 0.
    EXPECT_EQ(credits->subviews().size(), 3u + 9);
    expectRect(credits->subviews()[0]->frame(), {0, 0, c, 14}, "cast heading");
    m.showCredits = false;
    EXPECT_FALSE(build(m));
    m.showCredits = true;
    m.cast.clear();
    m.crew.clear();
    EXPECT_FALSE(build(m));
}

TEST_F(HeroLayerBuilderTest, PersonWithPortraitAndChips) {
    HeroModelRecord m;
    m.kind = "person";
    m.title = "Zendaya";
    m.airing = "born today";
    m.portrait = imageUrl("portrait", 20, 30);
    m.personChips = {"Actor", "Producer"};
    m.overview = "An actress.";
    m.chips = {chipOf("ignored")};
    build(m);
    EXPECT_FALSE(credits);
    ASSERT_EQ(classes(*layer), (std::vector<std::string>{"HeroPaddedLabel", "ImageView", "HeroPaddedLabel",
                                                         "HeroPaddedLabel", "Label", "View", "Label"}));
    // Room 566: the portrait is 504 high and 336 wide; the text column starts at 380.
    auto portrait = at<ui::ImageView>(1);
    // The room is 600 - 18 - 16 = 566. The portrait is two thirds as wide as high, and the text
    // starts 20 to its right: 24 + 336 + 20 = 380. The run loop has not been run yet, so the frame
    // comes from the layout and not from a loaded image.
    expectRect(portrait->frame(), {24, 18, 336, 504}, "portrait");
    EXPECT_EQ(portrait->contentMode(), ui::ContentMode::ScaleAspectFill);
    EXPECT_TRUE(portrait->clipsToBounds());
    EXPECT_EQ(portrait->layer()->cornerRadius(), 12);

    // Person chips: record defaults (slanted, bold, dark), stacked 4 apart under the portrait.
    double chipY = 522;
    for (std::size_t i : {2u, 3u}) {
        auto chip = at<HeroPaddedLabel>(i);
        EXPECT_EQ(chip->font(), appFont(10, 700));
        EXPECT_EQ(chip->transform(), kSlant);
        EXPECT_EQ(chip->backgroundColor(), Color::rgba(0x1F / 255.0, 0x1F / 255.0, 0x22 / 255.0));
        EXPECT_NEAR(chip->frame().minX(), 24, 1e-9);
        EXPECT_NEAR(chip->frame().minY(), chipY + 4, 1e-9);
        chipY = chip->frame().maxY();
    }
    EXPECT_EQ(at<HeroPaddedLabel>(3)->text(), "Producer");

    auto name = at<ui::Label>(4);
    EXPECT_EQ(name->transform(), kSlant);
    EXPECT_EQ(name->numberOfLines(), 2);
    const double nameH = name->sizeThatFits({600, 56}).height;
    expectRect(name->frame(), {380, 18, 600, nameH}, "name");
    expectRect(at(5)->frame(), {380, 18 + nameH, 40, 4}, "bar");
    const double b = 22 + nameH;
    auto overview = at<ui::Label>(6);
    // Unlike in the default layout, the overview is not fitted to its text: it reaches down to 16
    // above the hero's bottom even for this short line. With a name 30 high, b is 52, the top is
    // 60 and the height is 524.
    expectRect(overview->frame(), {380, b + 8, 600, 600 - 16 - (b + 8)}, "overview");
    EXPECT_EQ(overview->attributedText()->paragraphStyle()->alignment, gfx::TextAlignment::Justified);

    // The portrait's image arrives through the image library.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return portrait->image() != nullptr; }, 10));
}

TEST_F(HeroLayerBuilderTest, PersonWithoutAUsablePortraitHasNoChips) {
    HeroModelRecord m;
    m.kind = "person";
    m.title = "Zendaya";
    m.personChips = {"Actor"};
    // A portrait text that is no URL is treated like none at all: no image view, no chips under
    // it, and the text moves to the left edge. Its width is then 1000 - 24 - 20 = 956.
    for (std::optional<std::string> portrait :
         {std::optional<std::string>(), std::optional<std::string>("not a url")}) {
        m.portrait = portrait;
        build(m);
        ASSERT_EQ(classes(*layer), (std::vector<std::string>{"Label", "View"}));
        EXPECT_NEAR(at(0)->frame().minX(), 24, 1e-9);
        EXPECT_NEAR(at(0)->frame().width(), 956, 1e-9);
        EXPECT_NEAR(at(1)->frame().minX(), 24, 1e-9);
    }
}

TEST_F(HeroLayerBuilderTest, ChipLooks) {
    struct Case {
        const char* fg;
        const char* bg;
        std::optional<std::string> border;
        Color fgWant, bgWant;
        double borderWidth;
        Color borderWant;
    };
    const Color red = Color::rgba(1, 0, 0), blue = Color::rgba(0, 0, 1);
    // A border that does not parse still gets its width of 1, in a clear colour, while a missing
    // or empty one gets width 0. Three-digit colours are read like six-digit ones.
    for (const Case& c :
         {Case{"#F00", "#0000FF", "#F00", red, blue, 1, red},
          Case{"nope", "nope", "nope", Color::whiteColor(), Color::darkGray(), 1, Color::clear()},
          Case{"#F00", "#00F", std::nullopt, red, blue, 0, Color::black()},
          Case{"#F00", "#00F", "", red, blue, 0, Color::black()}}) {
        // The record takes the background before the foreground, the reverse of the order in Case.
        HeroChipRecord r{"Hd ß", c.bg, c.fg, c.border, 400, false};
        auto chip = HeroLayerBuilder::chip(r, 8.5);
        EXPECT_EQ(chip->text(), "Hd ß"); // as given
        EXPECT_EQ(chip->textColor(), c.fgWant);
        EXPECT_EQ(chip->backgroundColor(), c.bgWant);
        EXPECT_EQ(chip->layer()->borderWidth(), c.borderWidth);
        EXPECT_EQ(chip->layer()->borderColor(), c.borderWant);
        EXPECT_EQ(chip->layer()->cornerRadius(), 6);
        EXPECT_TRUE(chip->layer()->masksToBounds());
        EXPECT_TRUE(chip->transform().isIdentity());
    }
    HeroChipRecord r;
    r.label = "HD";
    r.weight = 500;
    auto chip = HeroLayerBuilder::chip(r, 8.5);
    EXPECT_EQ(chip->font(), appFont(8.5, 500));
    EXPECT_EQ(chip->inset, (gfx::EdgeInsets{2, 8, 2, 8}));
    EXPECT_EQ(chip->transform(), kSlant);
    // Sized to its text plus the inset, in whole points.
    chip->setTransform({});
    EXPECT_EQ(chip->frame(), Rect({0, 0}, chip->sizeThatFits({0, 0})));
    // Equal to its own ceiling means the width has no fraction.
    EXPECT_EQ(chip->bounds().size.width, std::ceil(chip->bounds().size.width));
}

TEST_F(HeroLayerBuilderTest, OddNumbersNeverBreakTheBuild) {
    HeroModelRecord m;
    m.title = "Dune";
    m.airing = "live";
    m.libraryChip = "owned";
    m.episode = "E1";
    m.chips = {chipOf("HD")};
    m.overview = "Sand.";
    m.showCredits = true;
    m.cast = {personOf("Paul", "Duke", "as")};
    m.portrait = imageUrl("odd", 2, 3);
    m.personChips = {"Actor"};
    const double inf = INFINITY, nan = std::nan("");
    // The drawing is bounded by this small root, whatever size the builder is given, so a width of
    // 1e9 or infinity does not ask for a huge image.
    auto root = ui::View::make({0, 0, 120, 80});
    root->addSubview(layer);
    for (const char* kind : {"title", "person", "search"}) {
        m.kind = kind;
        for (double inset : {nan, inf, -inf, 1e300, -1e300, 18.0})
            for (auto [w, h] : {std::pair{1.0, 0.0}, {1e9, 1e9}, {120.0, nan}, {inf, inf}}) {
                builder.topInset = inset;
                builder.width = w;
                builder.height = h;
                build(m);
                EXPECT_FALSE(layer->subviews().empty()) << kind;
                ASSERT_TRUE(ui::Compositor::render(*root, 1)) << kind;
            }
    }
}

// The logo replaces the title once its image is there, fitted into 220 x 80 at the box's bottom-left.
TEST_F(HeroLayerBuilderTest, LogoFitsTheBoxOrGivesWayToTheTitle) {
    struct Case {
        int w, h;
        Rect want;
    };
    // Puts the animation clock in the test's hands, so the fade moves by what advance() is given
    // and not by how long the load took.
    test::ManualTime time;
    int n = 0;
    // The scale is the smaller of 220 / w and 80 / h. For 440 x 80 that is 0.5, giving 220 x 40
    // with its top at 98 - 40 = 58. For 100 x 100 it is 0.8, giving 80 x 80 that fills the box's
    // height.
    for (const Case& c : {Case{440, 80, {24, 58, 220, 40}}, Case{100, 100, {24, 18, 80, 80}}}) {
        HeroModelRecord m;
        m.title = "Dune";
        m.logo = imageUrl("logo" + std::to_string(n++), c.w, c.h);
        build(m);
        ASSERT_EQ(classes(*layer), (std::vector<std::string>{"Label", "View", "ImageView"}));
        auto logo = at<ui::ImageView>(2);
        // The title and bar are hidden as soon as the build sees a usable logo URL, before the
        // image is there, and come back if the load fails.
        EXPECT_TRUE(at(0)->isHidden());
        EXPECT_TRUE(at(1)->isHidden());
        expectRect(logo->frame(), {24, 18, 220, 80}, "logo box");
        EXPECT_EQ(logo->contentMode(), ui::ContentMode::BottomLeft);
        EXPECT_EQ(logo->alpha(), 0);
        ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return logo->image() != nullptr; }, 10));
        // The frame now has the image's own proportions, so filling it does not distort the logo.
        EXPECT_EQ(logo->contentMode(), ui::ContentMode::ScaleToFill);
        expectRect(logo->frame(), c.want, "fitted logo");
        // Fades in over 0.2 s; the title stays hidden.
        EXPECT_EQ(logo->alpha(), 1);
        EXPECT_NEAR(logo->layer()->presentation().opacity, 0, 1e-9);
        time.advance(0.1);
        EXPECT_NEAR(logo->layer()->presentation().opacity, 0.5, 1e-9);
        time.advance(0.1);
        EXPECT_NEAR(logo->layer()->presentation().opacity, 1, 1e-9);
        EXPECT_TRUE(at(0)->isHidden());
    }

    // A logo that does not load leaves the title and bar, and no logo view.
    core::log::setEchoToStandardError(false);
    HeroModelRecord m;
    m.title = "Dune";
    m.logo = core::Url::fromPath(dir.file("missing.png")).absoluteString();
    build(m);
    // Held weakly, because a shared pointer here would keep the view alive and the check that it
    // has expired could never pass.
    std::weak_ptr<ui::View> logo = at(2);
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return layer->subviews().size() == 2; }, 10));
    EXPECT_FALSE(at(0)->isHidden());
    EXPECT_FALSE(at(1)->isHidden());
    EXPECT_TRUE(logo.expired());
    core::log::setEchoToStandardError(true);

    // Neither does a text that is no URL: at once.
    m.logo = "not a url";
    // The run loop is not run before the checks, so the title has to be visible straight after the
    // build.
    build(m);
    EXPECT_EQ(classes(*layer), (std::vector<std::string>{"Label", "View"}));
    EXPECT_FALSE(at(0)->isHidden());

    // A layer rebuilt before its logo came: the logo view went with the layer's old contents (its
    // load holds it weakly), so the image that then loads reaches nothing.
    const std::string late = imageUrl("late", 40, 40);
    m.logo = late;
    build(m);
    std::weak_ptr<ui::View> oldLogo = at(2);
    // Held strongly, so it outlives the rebuild and can show afterwards that the late load did not
    // unhide it.
    auto oldTitle = at(0);
    m.logo.reset();
    build(m);
    EXPECT_TRUE(oldLogo.expired());
    // Loads of one URL share one transfer and complete in order: once this one is done, so is the logo's.
    bool loaded = false;
    images::ImageManager::shared()->loadImage(
        late, {}, [&](const images::LoadResult& r) { loaded = loaded || r.finished; });
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return loaded; }, 10));
    EXPECT_TRUE(oldLogo.expired());
    EXPECT_TRUE(oldTitle->isHidden());
    EXPECT_EQ(classes(*layer), (std::vector<std::string>{"Label", "View"}));
}

// A logo four times its box's size is decoded for the box and lands where the whole one would.
TEST_F(HeroLayerBuilderTest, ALargeLogoIsDecodedForItsBox) {
    HeroModelRecord m;
    m.title = "Dune";
    m.logo = imageUrl("large-logo", 1760, 320);
    build(m);
    auto logo = at<ui::ImageView>(2);
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return logo->image() != nullptr; }, 10));
    // A quarter of 1760 x 320, the smallest size that still covers the 220 x 80 box both ways: the
    // height matches exactly and the width is twice the box's. Fitting it then halves it to 220 x
    // 40, as for the 440 x 80 logo in the test before.
    EXPECT_EQ(logo->image()->pixelWidth(), 440);
    EXPECT_EQ(logo->image()->pixelHeight(), 80);
    expectRect(logo->frame(), {24, 58, 220, 40}, "fitted logo");
}

} // namespace

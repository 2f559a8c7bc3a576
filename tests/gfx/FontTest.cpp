/*
 * Checks fonts by their reported properties and by what they draw. Weight, trait and name tests
 * read size, weight and family back from a Font, while the drawing test goes through inkOf, which
 * paints text into a bitmap and sums its coverage, so two weights that share one face show up even
 * where their numbers differ. The lookup by name depends on order: the same name is asked for
 * before and after the fixture folder is registered.
 */
#include "platform/gfx/Font.h"

#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/TextLayout.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorn::gfx;

TEST(Font, SystemFontAtEveryWeight) {
    struct Case {
        FontWeight weight;
        int numeric;
    };
    const Case cases[] = {
        {FontWeight::UltraLight, 200}, {FontWeight::Thin, 100},   {FontWeight::Light, 300},
        {FontWeight::Regular, 400},    {FontWeight::Medium, 500}, {FontWeight::Semibold, 600},
        {FontWeight::Bold, 700},       {FontWeight::Heavy, 800},  {FontWeight::Black, 900}};
    for (const auto& c : cases) {
        const Font f = Font::system(14, c.weight);
        EXPECT_EQ(f.family(), systemFontFamily());
        EXPECT_EQ(f.pointSize(), 14);
        EXPECT_EQ(f.numericWeight(), c.numeric);
        EXPECT_EQ(f.weight(), c.weight);
        EXPECT_FALSE(f.isItalic());
        EXPECT_GT(f.lineHeight(), 14);
    }
    // A size that is not a number is replaced by 12.
    EXPECT_EQ(Font::system(std::nan(""), FontWeight::Bold).pointSize(), 12);
}

namespace {

// The ink of a text drawn in black on clear, and the width it takes.
struct Ink {
    double amount = 0;
    double width = 0;
};
Ink inkOf(const std::string& text, const Font& font) {
    TextLayout layout;
    TextStyle style;
    style.font = font;
    layout.setStyle(style);
    layout.setText(AttributedString(text));
    auto image = Image::make(400, 60);
    {
        // The block ends the context before the pixels are read, so no drawing is still open on
        // the image.
        GraphicsContext ctx(*image);
        layout.draw(ctx.cairo(), {0, 0, 400, 60});
    }
    Ink ink;
    // The top byte is the pixel's alpha: 255 adds 1, 51 adds 0.2.
    for (int i = 0; i < 400 * 60; ++i)
        ink.amount += (image->pixels()[i] >> 24) / 255.0;
    ink.width = layout.sizeThatFits({0, 0}).width;
    return ink;
}

} // namespace

TEST(Font, EveryWeightOfTheSystemFontLooksItsOwn) {
    // Each of the nine weights draws darker than the one before it, none as its neighbour.
    double lighter = 0;
    // Thin comes before UltraLight because it is the lighter here, 100 against 200.
    for (FontWeight w :
         {FontWeight::Thin, FontWeight::UltraLight, FontWeight::Light, FontWeight::Regular,
          FontWeight::Medium, FontWeight::Semibold, FontWeight::Bold, FontWeight::Heavy, FontWeight::Black}) {
        const double ink = inkOf("Hamburgefonstiv", Font::system(24, w)).amount;
        // The first pass only asks for some ink; later, after 500, a weight needs more than 515.
        EXPECT_GT(ink, lighter * 1.03) << Font::numericWeight(w);
        lighter = ink;
    }
    // Characters the family lacks come from DejaVu Sans.
    const auto dejaVu = Font::named("DejaVu Sans", 24);
    ASSERT_TRUE(dejaVu);
    const Ink alef = inkOf("\u05d0", Font::system(24));
    EXPECT_GT(alef.amount, 10);
    EXPECT_NEAR(alef.width, inkOf("\u05d0", *dejaVu).width, 1e-6);
}

TEST(Font, ItalicTraitKeepsSizeAndWeight) {
    const Font heavy = Font::system(12, FontWeight::Heavy);
    const Font italic = heavy.withItalic();
    EXPECT_TRUE(italic.isItalic());
    EXPECT_TRUE(italic.traits().italic);
    // The bold trait holds for 800 too, not just for 700.
    EXPECT_TRUE(italic.traits().bold);
    EXPECT_EQ(italic.pointSize(), 12);
    EXPECT_EQ(italic.numericWeight(), 800);
    EXPECT_EQ(italic.withItalic(), italic); // already italic: the same font
}

TEST(Font, PackageFontResolvesByNameOnlyOnceRegistered) {
    // Must run before the registration, or the face would already be found.
    EXPECT_FALSE(Font::named("SpaceGrotesk-Bold", 18));
    EXPECT_FALSE(Font::named("", 18));
    ASSERT_TRUE(registerFontsIn(vorn::test::sourceDir() + "/tests/gfx/fixtures"));
    const auto bold = Font::named("SpaceGrotesk-Bold", 18);
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->family(), "SpaceGrotesk");
    EXPECT_EQ(bold->numericWeight(), 700);
    EXPECT_EQ(bold->pointSize(), 18);
    EXPECT_EQ(bold->name(), "SpaceGrotesk-Bold");
    // Size 0 gives no font at all, unlike the NaN that Font::system replaces.
    EXPECT_FALSE(Font::named("SpaceGrotesk-Bold", 0));
    EXPECT_FALSE(Font::named("SpaceGrotesk-Medium", 18));
    // Installed faces resolve by PostScript name too.
    EXPECT_TRUE(Font::named("DejaVuSans-Bold", 10));
}

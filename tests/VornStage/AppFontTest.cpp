/*
 * Tests how a font is picked for a numeric weight, how italic is added, and how two label classes
 * with insets measure and draw. The font test registers a fixture font halfway through, so its
 * fallback checks have to come before that step. The label tests are written once and run for both
 * classes: one compares sizes with a plain label given the same text and font, the other renders a
 * label and counts its lit pixels.
 */
#include "VornStage/AppFont.h"
#include "VornStage/HeroPaddedLabel.h"
#include "VornStage/PaddedLabel.h"
#include "platform/gfx/Font.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Label.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorn;
using gfx::Font;
using gfx::FontWeight;

namespace {

TEST(AppFont, WeightsChooseTheNamedFontOrTheSystemFontOfTheirClass) {
    // Debian has no Space Grotesk: before the test font is registered every weight falls back.
    struct {
        // The weights sit on both sides of each limit: below 500 is regular, 500 to 699 medium,
        // and 700 up bold.
        std::int64_t weight;
        FontWeight fallback;
    } cases[] = {{-5, FontWeight::Regular}, {400, FontWeight::Regular}, {499, FontWeight::Regular},
                 {500, FontWeight::Medium}, {699, FontWeight::Medium},  {700, FontWeight::Bold},
                 {900, FontWeight::Bold}};
    // Skipped where the font can already be found by name, since weights from 700 on would not
    // fall back there.
    if (!Font::named("SpaceGrotesk-Bold", 14)) {
        for (auto c : cases)
            EXPECT_EQ(appFont(14, c.weight), Font::system(14, c.fallback)) << c.weight;
    }

    // A font carrying the bold name (a renamed DejaVu Sans Bold) is found by name from 700 on;
    // the other weights still fall back.
    ASSERT_TRUE(gfx::registerFontsIn(test::sourceDir() + "/tests/VornStage/fixtures"));
    auto named = Font::named("SpaceGrotesk-Bold", 14);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->family(), "SpaceGrotesk");
    for (auto c : cases) {
        Font expected = c.weight >= 700 ? *named : Font::system(14, c.fallback);
        EXPECT_EQ(appFont(14, c.weight), expected) << c.weight;
    }
    EXPECT_EQ(appFont(18, 700).pointSize(), 18);
}

TEST(AppFont, WithItalicAddsTheTraitAtTheSameSize) {
    Font heavy = Font::system(12, FontWeight::Heavy);
    Font italic = withItalic(heavy);
    EXPECT_TRUE(italic.isItalic());
    EXPECT_EQ(italic.pointSize(), 12);
    // Compared with the original, so adding italic must not drop the heavy weight.
    EXPECT_EQ(italic.numericWeight(), heavy.numericWeight());
    // Asking for italic twice must change nothing more.
    Font again = withItalic(italic);
    EXPECT_TRUE(again.isItalic());
    EXPECT_EQ(again.pointSize(), 12);
}

template <typename L> class PaddedLabels : public testing::Test {};
using LabelTypes = testing::Types<PaddedLabel, HeroPaddedLabel>;
// A class added to LabelTypes gets both tests below; it needs make() and a public inset.
TYPED_TEST_SUITE(PaddedLabels, LabelTypes);

TYPED_TEST(PaddedLabels, FittingSizeAddsTheInsetsAndRoundsUp) {
    auto plain = ui::Label::make();
    auto padded = TypeParam::make();
    EXPECT_EQ(padded->inset, (gfx::EdgeInsets{0, 0, 0, 0}));
    // The casts give both pointers one type, so a single loop can set the same text and font on
    // each.
    for (auto* label : {static_cast<ui::Label*>(plain.get()), static_cast<ui::Label*>(padded.get())}) {
        label->setText("Drama");
        label->setFont(Font::system(11, FontWeight::Heavy));
    }
    // Left and right add 20 to the width, top and bottom 8 to the height. A text 33.2 wide would
    // give 53.2, rounded up to 54.
    padded->inset = {4, 10, 4, 10};
    for (gfx::Size within : {gfx::Size{0, 0}, gfx::Size{300, 40}}) {
        // The plain label is asked with the same limits, so the expected size depends on no fixed
        // font metrics.
        gfx::Size text = plain->sizeThatFits(within);
        ASSERT_GT(text.width, 0);
        gfx::Size fit = padded->sizeThatFits(within);
        EXPECT_EQ(fit.width, std::ceil(text.width + 20));
        EXPECT_EQ(fit.height, std::ceil(text.height + 8));
    }
}

TYPED_TEST(PaddedLabels, DrawsTheTextInsideTheInsets) {
    auto root = ui::View::make({0, 0, 200, 40});
    root->setBackgroundColor(gfx::Color::black());
    auto label = TypeParam::make({0, 0, 200, 40});
    label->setText("MMMM");
    label->setTextColor(gfx::Color::whiteColor());
    label->setFont(Font::system(20, FontWeight::Bold));
    // The second value is the left inset: the text has to start at 120 and keep to the remaining
    // 80.
    label->inset = {0, 120, 0, 0};
    root->addSubview(label);
    // At scale 1 a point is a pixel, so the inset can be compared with x directly.
    auto image = ui::Compositor::render(*root, 1);
    ASSERT_TRUE(image);
    int left = 0, right = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 200; ++x) {
            // White on black makes all channels alike, so the lowest byte is enough; the threshold
            // leaves out faint edge pixels.
            bool lit = (image->pixelAt(x, y) & 0xFF) > 0x80;
            (x < 120 ? left : right) += lit;
        }
    }
    EXPECT_EQ(left, 0);
    EXPECT_GT(right, 20);
}

} // namespace

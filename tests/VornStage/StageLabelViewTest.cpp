/*
 * Checks a label made of a name, a count and a bar by reading its parts after each change. Colours
 * and layout take effect in separate steps: apply() sets the colours that the active flag selects,
 * and layoutSubviews() places the parts from the measured text. A test therefore changes the
 * fields first and then calls the matching method.
 */
#include "VornStage/StageLabelView.h"
#include "VornStage/AppFont.h"
#include "platform/ui/Layer.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vorn;
using gfx::Color;

namespace {

TEST(StageLabelView, BuildsNameCountAndBar) {
    auto label = StageLabelView::make();
    EXPECT_EQ(label->frame(), gfx::Rect(0, 0, 0, 0));
    EXPECT_FALSE(label->isUserInteractionEnabled());
    ASSERT_EQ(label->subviews().size(), 3u);
    EXPECT_EQ(label->subviews()[0], label->name);
    EXPECT_EQ(label->subviews()[1], label->count);
    EXPECT_EQ(label->subviews()[2], label->bar);
    EXPECT_EQ(label->name->font(), appFont(18, 700));
    EXPECT_EQ(label->name->transform(), (gfx::AffineTransform{1, 0, -0.22, 1, 0, 0}));
    EXPECT_EQ(label->count->font(), gfx::Font::system(13, gfx::FontWeight::Regular));
    EXPECT_EQ(label->bar->layer()->cornerRadius(), 2);
    EXPECT_FALSE(label->active);
    EXPECT_EQ(label->colors.activeName, Color::whiteColor());
    EXPECT_EQ(label->colors.other, Color::white(0.5));
    EXPECT_EQ(label->colors.activeBar, Color::whiteColor());
}

TEST(StageLabelView, ApplyColoursByActivity) {
    auto label = StageLabelView::make();
    label->colors = {Color::rgba(1, 0, 0), Color::rgba(0, 1, 0), Color::rgba(0, 0, 1)};
    label->active = true;
    label->apply();
    EXPECT_EQ(label->name->textColor(), Color::rgba(1, 0, 0));
    EXPECT_EQ(label->count->textColor(), Color::rgba(0, 1, 0));
    EXPECT_EQ(label->bar->backgroundColor(), Color::rgba(0, 0, 1));
    // Inactive, the name falls back to the colour the count has in both states, and the bar takes
    // a fixed white at 0.18 that is not one of the three colours.
    label->active = false;
    label->apply();
    EXPECT_EQ(label->name->textColor(), Color::rgba(0, 1, 0));
    EXPECT_EQ(label->count->textColor(), Color::rgba(0, 1, 0));
    EXPECT_EQ(label->bar->backgroundColor(), Color::white(1, 0.18));
}

TEST(StageLabelView, CountStandsRightOfTheNameOrTheBar) {
    auto label = StageLabelView::make();
    label->setFrame({0, 0, 1280, 27});
    label->count->setText("24");
    for (const char* text : {"A", "A ROW NAME THAT NEEDS WELL OVER FORTY POINTS"}) {
        label->name->setText(text);
        label->layoutSubviews();
        const double w = label->name->sizeThatFits({1280, 22.5}).width;
        // The name is slanted by its transform, so its bounds and centre are checked and not its
        // frame. It gets 4 points more than the measured text.
        EXPECT_EQ(label->name->bounds(), gfx::Rect(0, 0, w + 4, 22.5));
        EXPECT_EQ(label->name->center(), (gfx::Point{(w + 4) / 2, 11.25}));
        EXPECT_EQ(label->bar->frame(), gfx::Rect(0, 22.5, 40, 4));
        const gfx::Size c = label->count->sizeThatFits({200, 22.5});
        // The count starts 12 right of the wider of the text and the 40 wide bar: for "A" that is
        // 40 + 12 = 52. Vertically it is centred over name and bar together, 22.5 + 4 = 26.5.
        EXPECT_EQ(label->count->frame(),
                  gfx::Rect(std::max(w, 40.0) + 12, (26.5 - c.height) / 2, c.width, c.height));
        if (w < 40)
            EXPECT_EQ(label->count->frame().origin.x, 52);
        else
            EXPECT_GT(label->count->frame().origin.x, 52);
    }
}

} // namespace

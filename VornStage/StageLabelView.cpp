/*
 * Draws a row heading from three subviews: a slanted name, a bar under it and a count to their
 * right. The texts and flags are written from outside; apply() turns them into colours, while
 * layoutSubviews() measures the texts and places everything.
 */
#include "VornStage/StageLabelView.h"

#include "VornStage/AppFont.h"
#include "platform/ui/Layer.h"

#include <algorithm>

namespace vorn {

namespace {
constexpr double kNameH = 22.5;
constexpr double kBarW = 40;
constexpr double kBarH = 4;
} // namespace

std::shared_ptr<StageLabelView> StageLabelView::make(gfx::Rect frame) {
    return std::make_shared<StageLabelView>(frame);
}

StageLabelView::StageLabelView(gfx::Rect frame) : ui::View(frame) {
    // Touches reach what lies behind the heading.
    setUserInteractionEnabled(false);
    name->setFont(appFont(18, 700));
    // Leans to the right about its centre.
    name->setTransform(gfx::AffineTransform{1, 0, -0.22, 1, 0, 0});
    count->setFont(gfx::Font::system(13, gfx::FontWeight::Regular));
    bar->layer()->setCornerRadius(2);
    addSubview(name);
    addSubview(count);
    addSubview(bar);
}

void StageLabelView::apply() {
    name->setTextColor(active ? colors.activeName : colors.other);
    count->setTextColor(colors.other);
    bar->setBackgroundColor(active ? colors.activeBar : gfx::Color::white(1, 0.18));
}

void StageLabelView::layoutSubviews() {
    ui::View::layoutSubviews();
    const double w = name->sizeThatFits({bounds().size.width, kNameH}).width;
    // Bounds and centre, not a frame, because of the name's transform.
    name->setBounds({0, 0, w + 4, kNameH});
    // The centre is half the size, so the box before slanting starts at 0, 0.
    name->setCenter({(w + 4) / 2, kNameH / 2});
    bar->setFrame({0, kNameH, kBarW, kBarH});
    const gfx::Size c = count->sizeThatFits({200, kNameH});
    // A name 30 wide is narrower than the bar, so the count starts at 40 + 12 = 52; a count 16
    // high sits at (26.5 - 16) / 2 = 5.25.
    count->setFrame({std::max(w, kBarW) + 12, (kNameH + kBarH - c.height) / 2, c.width, c.height});
}

} // namespace vorn

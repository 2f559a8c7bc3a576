#include "VornStage/HeroPaddedLabel.h"

#include <cmath>

namespace vorn {

std::shared_ptr<HeroPaddedLabel> HeroPaddedLabel::make(gfx::Rect frame) {
    return std::make_shared<HeroPaddedLabel>(frame);
}

HeroPaddedLabel::HeroPaddedLabel(gfx::Rect frame) : ui::Label(frame) {}

void HeroPaddedLabel::drawText(gfx::GraphicsContext& ctx, const gfx::Rect& rect) {
    ui::Label::drawText(ctx, rect.inset(inset));
}

gfx::Size HeroPaddedLabel::sizeThatFits(gfx::Size size) const {
    // The text is measured in the whole size, not in the size less the insets.
    gfx::Size text = ui::Label::sizeThatFits(size);
    return {std::ceil(text.width + inset.left + inset.right),
            std::ceil(text.height + inset.top + inset.bottom)};
}

} // namespace vorn

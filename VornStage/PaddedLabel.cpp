#include "VornStage/PaddedLabel.h"

#include <cmath>

namespace vorn {

std::shared_ptr<PaddedLabel> PaddedLabel::make(gfx::Rect frame) {
    return std::make_shared<PaddedLabel>(frame);
}

PaddedLabel::PaddedLabel(gfx::Rect frame) : ui::Label(frame) {}

void PaddedLabel::drawText(gfx::GraphicsContext& ctx, const gfx::Rect& rect) {
    ui::Label::drawText(ctx, rect.inset(inset));
}

gfx::Size PaddedLabel::sizeThatFits(gfx::Size size) const {
    // The text is measured in the whole size, not in the size less the insets.
    gfx::Size text = ui::Label::sizeThatFits(size);
    return {std::ceil(text.width + inset.left + inset.right),
            std::ceil(text.height + inset.top + inset.bottom)};
}

} // namespace vorn

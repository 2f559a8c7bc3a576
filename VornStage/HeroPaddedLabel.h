#pragma once

#include "platform/gfx/Geometry.h"
#include "platform/ui/Label.h"

#include <memory>

namespace vorn {

// A label whose text keeps `inset` clear of its bounds; its fitting size includes the insets,
// rounded up to whole points. The hero's airing pill, library chip and chips.
class HeroPaddedLabel : public ui::Label {
public:
    static std::shared_ptr<HeroPaddedLabel> make(gfx::Rect frame = {});
    explicit HeroPaddedLabel(gfx::Rect frame = {});
    const char* className() const override { return "HeroPaddedLabel"; }

    gfx::EdgeInsets inset;

    void drawText(gfx::GraphicsContext& ctx, const gfx::Rect& rect) override;
    gfx::Size sizeThatFits(gfx::Size size) const override;
};

} // namespace vorn

#pragma once

#include "platform/gfx/Geometry.h"
#include "platform/ui/Label.h"

#include <memory>

namespace vorn {

// A label whose text keeps `inset` clear of its bounds; its fitting size includes the insets,
// rounded up to whole points. The detail panel's chips.
class PaddedLabel : public ui::Label {
public:
    static std::shared_ptr<PaddedLabel> make(gfx::Rect frame = {});
    explicit PaddedLabel(gfx::Rect frame = {});
    const char* className() const override { return "PaddedLabel"; }

    gfx::EdgeInsets inset;

    void drawText(gfx::GraphicsContext& ctx, const gfx::Rect& rect) override;
    gfx::Size sizeThatFits(gfx::Size size) const override;
};

} // namespace vorn

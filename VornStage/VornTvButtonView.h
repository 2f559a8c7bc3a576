#pragma once

#include "platform/gfx/Color.h"
#include "platform/script/EventSender.h"
#include "platform/script/ModuleView.h"
#include "platform/ui/Layer.h"

#include <memory>

namespace vorn {

// A container for the script's children with a chrome behind them (fill, border, corner radius);
// it can show the first of two children while hiding the second. The setters only store: the look
// follows after each property update, each layout pass and each added child. There is no focus or
// press handling, so the focus fields are stored only and the events are never sent.
class VornTvButtonView : public script::ModuleView {
public:
    explicit VornTvButtonView(const std::shared_ptr<script::AppContext>& appContext);
    const char* className() const override { return "VornTvButtonView"; }

    script::EventSender onVornPress{*this, "onVornPress"};
    script::EventSender onVornFocus{*this, "onVornFocus"};
    gfx::Color restFill = gfx::Color::clear();
    gfx::Color focusFill = gfx::Color::clear();
    gfx::Color restBorder = gfx::Color::clear();
    gfx::Color focusBorder = gfx::Color::clear();
    double borderWidthDp = 0;
    double radius = 0;
    double focusScale = 1;
    bool swapContent = false;
    bool preferredFocus = false;
    bool disabled = false;

    // The chrome from the fields, and the swap of the first two children.
    void applyLook();
    void layoutSubviews() override;
    void didMoveToWindow() override;
    void didAddSubview(ui::View& subview) override;

    const std::shared_ptr<ui::Layer>& chromeLayer() const { return chrome; }

private:
    const std::shared_ptr<ui::Layer> chrome = ui::Layer::make();
    bool pressing = false;
};

} // namespace vorn

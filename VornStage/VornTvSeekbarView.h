#pragma once

#include "platform/gfx/Color.h"
#include "platform/script/EventSender.h"
#include "platform/script/ModuleView.h"
#include "platform/ui/Layer.h"

#include <memory>

namespace vorn {

// A thin horizontal track with a fill that shows a progress between 0 and 1. Setters ask for a
// layout pass, which draws the fields. There is no focus handling: the knob stays hidden and the
// event is never sent.
class VornTvSeekbarView : public script::ModuleView {
public:
    explicit VornTvSeekbarView(const std::shared_ptr<script::AppContext>& appContext);
    const char* className() const override { return "VornTvSeekbarView"; }

    script::EventSender onVornFocus{*this, "onVornFocus"};
    // Clamped to 0 to 1 when drawn; below 0 or not a number counts as 0.
    double progress = 0;
    gfx::Color trackColor = gfx::Color::whiteColor().withAlpha(0.2);
    // Stored only: the fill is drawn in restFillColor.
    gfx::Color fillColor = gfx::Color::whiteColor();
    gfx::Color knobColor = gfx::Color::whiteColor();
    gfx::Color restFillColor = gfx::Color::whiteColor().withAlpha(0.85);
    double trackH = 3;
    double knobSize = 12;

    void layoutSubviews() override;

    const std::shared_ptr<ui::Layer>& trackLayer() const { return track; }
    const std::shared_ptr<ui::Layer>& fillLayer() const { return fill; }
    const std::shared_ptr<ui::Layer>& knobLayer() const { return knob; }

private:
    const std::shared_ptr<ui::Layer> track = ui::Layer::make();
    const std::shared_ptr<ui::Layer> fill = ui::Layer::make();
    const std::shared_ptr<ui::Layer> knob = ui::Layer::make();
};

} // namespace vorn

#pragma once

#include "platform/gfx/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <memory>

namespace vorn {

// The heading of one row: its name, its item count and a short bar under the name, coloured by
// whether the row is the current one. The owner writes the texts, `active` and `colors`, then
// calls apply(). Takes no touches. Main thread only.
class StageLabelView : public ui::View {
public:
    struct Colors {
        gfx::Color activeName = gfx::Color::whiteColor(); // the current row's name
        gfx::Color other = gfx::Color::gray();            // other rows' names and every count
        gfx::Color activeBar = gfx::Color::whiteColor();  // the current row's bar
    };

    static std::shared_ptr<StageLabelView> make(gfx::Rect frame = {});
    explicit StageLabelView(gfx::Rect frame = {});
    const char* className() const override { return "StageLabelView"; }

    const std::shared_ptr<ui::Label> name = ui::Label::make();
    const std::shared_ptr<ui::Label> count = ui::Label::make();
    const std::shared_ptr<ui::View> bar = ui::View::make();
    bool active = false;
    Colors colors;

    // Recolours name, count and bar.
    void apply();
    void layoutSubviews() override;
};

} // namespace vorn

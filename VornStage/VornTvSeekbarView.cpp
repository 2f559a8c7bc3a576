#include "VornStage/VornTvSeekbarView.h"

#include "platform/ui/Transaction.h"

#include <algorithm>
#include <cmath>

namespace vorn {

VornTvSeekbarView::VornTvSeekbarView(const std::shared_ptr<script::AppContext>& appContext)
    : script::ModuleView(appContext) {
    track->setMasksToBounds(true); // the track's rounded ends clip the fill
    track->addSublayer(fill);
    layer()->addSublayer(track);
    layer()->addSublayer(knob);
}

void VornTvSeekbarView::layoutSubviews() {
    script::ModuleView::layoutSubviews();
    const double W = bounds().size.width, H = bounds().size.height;
    const double p = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    ui::Transaction::withoutActions([&] {
        track->setFrame({0, H / 2 - 1.5, W, 3});
        track->setCornerRadius(1.5);
        track->setBackgroundColor(trackColor);
        fill->setFrame({0, 0, W * p, 3});
        fill->setBackgroundColor(restFillColor);
        // Centred on the end of the fill, hidden while focus does not exist.
        knob->setFrame({W * p - 6, H / 2 - 6, 12, 12});
        knob->setCornerRadius(6);
        knob->setBackgroundColor(knobColor);
        knob->setHidden(true);
    });
}

} // namespace vorn

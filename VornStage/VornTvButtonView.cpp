#include "VornStage/VornTvButtonView.h"

#include "platform/ui/Transaction.h"

namespace vorn {

VornTvButtonView::VornTvButtonView(const std::shared_ptr<script::AppContext>& appContext)
    : script::ModuleView(appContext) {
    chrome->setZPosition(-1);
    layer()->insertSublayer(chrome, 0); // below every child's layer
}

void VornTvButtonView::applyLook() {
    ui::Transaction::withoutActions([&] {
        chrome->setBackgroundColor(restFill);
        chrome->setBorderColor(restBorder);
        chrome->setBorderWidth(borderWidthDp);
        chrome->setCornerRadius(radius);
    });
    const auto& children = subviews();
    if (swapContent && children.size() >= 2) {
        children[0]->setAlpha(1);
        children[1]->setAlpha(0);
    }
}

void VornTvButtonView::layoutSubviews() {
    script::ModuleView::layoutSubviews();
    ui::Transaction::withoutActions([&] { chrome->setFrame(bounds()); });
    applyLook();
}

void VornTvButtonView::didMoveToWindow() {
    // Focus is not handled, so preferring it changes nothing.
    script::ModuleView::didMoveToWindow();
}

void VornTvButtonView::didAddSubview(ui::View& subview) {
    script::ModuleView::didAddSubview(subview);
    // A child mounted later is shown or hidden by the swap rule at once.
    applyLook();
}

} // namespace vorn

#pragma once

#include "AssRenderer/AssOverlayView.h"

#include "platform/script/ViewManager.h"

namespace vorn {

// Registers "AssOverlay" with the script runtime at load time and converts its three props with
// its own setters. Holds no state.
class AssOverlayManager : public script::ViewManager {
public:
    std::shared_ptr<ui::View> view() override;

    void set_src(const core::Value& json, AssOverlayView& view, const AssOverlayView& defaultView);
    void set_time(const core::Value& json, AssOverlayView& view, const AssOverlayView& defaultView);
    void set_fontsDir(const core::Value& json, AssOverlayView& view, const AssOverlayView& defaultView);

    static void describe(script::ViewManagerSpec<AssOverlayManager, AssOverlayView>& spec);

    // The script's number as whole milliseconds: truncated toward 0, NaN as 0, held to the 64-bit range.
    static int64_t millisecondsFromNumber(double value);
};

} // namespace vorn

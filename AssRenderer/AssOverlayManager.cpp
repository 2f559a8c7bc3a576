#include "AssRenderer/AssOverlayManager.h"

#include <cmath>
#include <limits>

namespace vorn {

namespace {
const script::ViewManagerRegistration<AssOverlayManager, AssOverlayView> registration("AssOverlay");
} // namespace

void AssOverlayManager::describe(script::ViewManagerSpec<AssOverlayManager, AssOverlayView>& spec) {
    spec.customProp<script::prop::String>("src", &AssOverlayManager::set_src)
        .customProp<script::prop::Double>("time", &AssOverlayManager::set_time)
        .customProp<script::prop::String>("fontsDir", &AssOverlayManager::set_fontsDir);
}

std::shared_ptr<ui::View> AssOverlayManager::view() {
    return AssOverlayView::make();
}

// A value of another type is skipped, as the runtime skips a prop that fails its conversion.
void AssOverlayManager::set_src(const core::Value& json, AssOverlayView& view, const AssOverlayView&) {
    if (auto path = script::prop::as<script::prop::String>(json)) view.setSubtitlePath(*path);
}

void AssOverlayManager::set_time(const core::Value& json, AssOverlayView& view, const AssOverlayView&) {
    if (auto ms = script::prop::as<script::prop::Double>(json)) view.setTime(millisecondsFromNumber(*ms));
}

void AssOverlayManager::set_fontsDir(const core::Value& json, AssOverlayView& view, const AssOverlayView&) {
    if (auto dir = script::prop::as<script::prop::String>(json)) view.setFontsDir(*dir);
}

int64_t AssOverlayManager::millisecondsFromNumber(double value) {
    // The conversion of a number outside the 64-bit range is undefined, so those are held to it.
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return int64_t(std::trunc(value));
}

} // namespace vorn

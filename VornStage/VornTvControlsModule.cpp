/*
 * Registers two views with the script layer: each definition ties a module name to a view class
 * and lists the events, props and functions the script can use. Prop setters write straight into
 * the view's public fields and draw nothing themselves. The button's look is then applied in one
 * go by the hook that runs after a props update, while the seek bar has no such hook and its
 * setters ask for a layout pass instead.
 */
#include "VornStage/VornTvControlsModule.h"

#include "VornStage/ColorText.h"
#include "VornStage/VornTvButtonView.h"
#include "VornStage/VornTvSeekbarView.h"

#include <cstdint>
#include <optional>

namespace vorn {

namespace {

using Number = std::optional<double>;
using Flag = std::optional<bool>;
using Tag = std::optional<std::int64_t>;

// A seek bar colour sent as none keeps the colour it has.
auto seekbarColor(gfx::Color VornTvSeekbarView::*field) {
    // The member pointer is captured by value, so the setter stays usable after this function has
    // returned.
    return [field](VornTvSeekbarView& v, Number value) {
        if (!value) return;
        v.*field = argbColor(value);
        // The view hands its colours to the layers only in layoutSubviews, so without this a new
        // colour would wait for some later layout.
        v.setNeedsLayout();
    };
}

} // namespace

script::ModuleDefinition VornTvButtonModule::definition() {
    using V = VornTvButtonView;
    // An absent number falls back to the field's initial value: 0 for border width and radius, 1
    // for focusScale. The nextFocus tags and requestButtonFocus are accepted and do nothing.
    return script::ModuleDefinition("VornTvButton")
        .view(script::ViewDefinitionOf<V>()
                  .events({"onVornPress", "onVornFocus"})
                  .prop("restFill", [](V& v, Number c) { v.restFill = argbColor(c); })
                  .prop("focusFill", [](V& v, Number c) { v.focusFill = argbColor(c); })
                  .prop("restBorder", [](V& v, Number c) { v.restBorder = argbColor(c); })
                  .prop("focusBorder", [](V& v, Number c) { v.focusBorder = argbColor(c); })
                  .prop("borderWidth", [](V& v, Number w) { v.borderWidthDp = w.value_or(0); })
                  .prop("radius", [](V& v, Number r) { v.radius = r.value_or(0); })
                  .prop("focusScale", [](V& v, Number s) { v.focusScale = s.value_or(1); })
                  .prop("swapContent", [](V& v, Flag b) { v.swapContent = b.value_or(false); })
                  .prop("preferredFocus", [](V& v, Flag b) { v.preferredFocus = b.value_or(false); })
                  .prop("disabled", [](V& v, Flag b) { v.disabled = b.value_or(false); })
                  .prop("nextFocusUpTag", [](V&, Tag) {})
                  .prop("nextFocusDownTag", [](V&, Tag) {})
                  .prop("nextFocusLeftTag", [](V&, Tag) {})
                  .prop("nextFocusRightTag", [](V&, Tag) {})
                  .afterPropsUpdated(&V::applyLook)
                  .asyncFunction("requestButtonFocus", [](V&) {}));
}

script::ModuleDefinition VornTvSeekbarModule::definition() {
    using V = VornTvSeekbarView;
    return script::ModuleDefinition("VornTvSeekbar")
        .view(script::ViewDefinitionOf<V>()
                  .events({"onVornFocus"})
                  .prop("progress",
                        [](V& v, Number p) {
                            // Stored unclamped, since layoutSubviews limits it: 0.25 on a bar 800
                            // wide gives a fill of 200, and 1.4 fills all 800.
                            v.progress = p.value_or(0);
                            v.setNeedsLayout();
                        })
                  .prop("trackColor", seekbarColor(&V::trackColor))
                  .prop("fillColor", seekbarColor(&V::fillColor))
                  .prop("knobColor", seekbarColor(&V::knobColor))
                  .prop("restFillColor", seekbarColor(&V::restFillColor))
                  .asyncFunction("requestSeekbarFocus", [](V&) {}));
}

} // namespace vorn

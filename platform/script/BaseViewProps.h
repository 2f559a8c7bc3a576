#pragma once

#include "platform/core/Value.h"

#include <optional>
#include <string>

namespace vorn::ui {
class View;
}

namespace vorn::script {

// The props every native view takes besides its own (the bundle API in the README): "frame"
// ({x, y, width, height}), "backgroundColor", "alpha", "hidden", "clipsToBounds", "cornerRadius",
// "borderWidth", "borderColor". None when the key names no such prop; false, with the reason,
// when the value fails conversion (nothing is changed then). Main thread.
std::optional<bool> applyBaseViewProp(ui::View& view, const std::string& key, const core::Value& value,
                                      std::string& error);

// A colour as the bundle writes it: "#RGB", "#RRGGBB", "#RRGGBBAA", or a number 0xAARRGGBB.
struct ParsedColor {
    double red = 0, green = 0, blue = 0, alpha = 0;
};
std::optional<ParsedColor> parseScriptColor(const core::Value& value);

// The runtime's own view managers, "View" (a plain view) and "Text" (a label), registered once.
void registerBuiltinViewManagers();

} // namespace vorn::script

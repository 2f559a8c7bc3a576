#pragma once

// Internal to platform/gfx: the Pango objects behind fonts and text.

#include "platform/gfx/Font.h"

#include <pango/pangocairo.h>

namespace vorn::gfx::pango {

// A new description of the font (absolute size in points); the caller frees it.
PangoFontDescription* describe(const Font& font);
// The context every layout measures in: points as device units, no hinting, so that measuring
// and drawing agree at every scale.
PangoContext* context();
// Called when fonts were registered: the font map is rebuilt.
void fontsChanged();

} // namespace vorn::gfx::pango

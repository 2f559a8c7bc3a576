#pragma once

#include "platform/core/Value.h"

namespace vorn::ui {

class View;

// A view tree as a script value: for each view its class, tag, frame, bounds, center, transform,
// alpha, hidden, background colour, the layer (corner radius, corner mask, border, opacity,
// z-position, sublayers by kind), label text and font, image view image, subviews in order.
core::Value describeViewTree(const View& root);

} // namespace vorn::ui

#pragma once

#include "platform/gfx/Path.h"

#include <cairo.h>

#include <vector>

// Inside platform/gfx: paths handed to Cairo.
namespace vorn::gfx {

// Adds elements to the context's current path.
void appendElements(cairo_t* cr, const std::vector<Path::Element>& items);
// Replaces the context's current path with the path.
void appendPath(cairo_t* cr, const Path& path);

} // namespace vorn::gfx

#pragma once

#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/Image.h"

#include <memory>
#include <string>

namespace vorn::ui {

class Layer;
class View;

// Renders a layer tree with Cairo as it is on screen now (presentation values): backgrounds,
// rounded and masked corners, borders, opacity, transforms, clipping, shadows, contents images,
// gradients, shapes, text and the views' own drawing. Main thread only.
class Compositor {
public:
    // The tree of a view (a window) into a new image of its bounds size at the scale.
    static std::shared_ptr<gfx::Image> render(View& root, double scale);
    static bool writePng(View& root, double scale, const std::string& path);
    // Draws a layer and its sublayers into the context; the context's coordinates are those of the
    // layer's superlayer.
    static void drawLayer(gfx::GraphicsContext& ctx, Layer& layer);

    // Renders into a reused image of the same size (the window's frames).
    const gfx::Image& renderFrame(View& root, double scale);

private:
    std::shared_ptr<gfx::Image> frame;
};

} // namespace vorn::ui

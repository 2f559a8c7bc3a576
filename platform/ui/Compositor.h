#pragma once

#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vorn::ui {

class View;

// Renders a layer tree with Cairo as it is on screen now (presentation values): backgrounds,
// rounded and masked corners, borders, opacity, transforms, clipping, shadows, contents images,
// gradients, shapes, text and the views' own drawing.
//
// A compositor that renders frame after frame repaints only what changed: layers report their
// changes (see Layer), and the union of the pixels they covered before and cover now is cleared and
// drawn again, with everything that lies there. Layers that draw more than upright rectangles
// (images, gradients, text, shapes, the views' own drawing, shadows, borders, rounded corners) are
// painted with their sublayers into a surface of their own at the device scale and copied onto the
// frame at whole pixels; the surface is kept while the subtree and its transform to the device do
// not change (a move by whole pixels keeps it). An opaque picture and the unchanging pictures over
// it are kept composited as one. Every frame is
// pixel for pixel what a full repaint of the same tree gives: the only drawing that a repaint's
// edge may cut through is of upright rectangles and whole-pixel copies, which come out the same
// however they are cut. A large repaint is shared among threads in bands of rows; they touch only
// pixels and the frame's copies of the layers' state. Main thread only.
class Compositor {
public:
    Compositor();
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // The tree of a view (a window) into a new image of its bounds size at the scale.
    static std::shared_ptr<gfx::Image> render(View& root, double scale);
    static bool writePng(View& root, double scale, const std::string& path);

    // Renders into a reused image of the same size (the window's frames), repainting what changed.
    const gfx::Image& renderFrame(View& root, double scale);
    // The device-pixel rectangles the last frame repainted; none when nothing changed.
    const std::vector<gfx::Rect>& repainted() const;
    // The next frame repaints the whole image (kept surfaces are used where they are still right).
    void setNeedsFullRepaint();

    // The surfaces kept now, their bytes, and the pictures painted into surfaces so far.
    std::size_t keptSurfaces() const;
    std::size_t keptBytes() const;
    unsigned long long picturesPainted() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace vorn::ui

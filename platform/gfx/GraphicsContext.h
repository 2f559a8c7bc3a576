#pragma once

#include "platform/gfx/Color.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Path.h"

#include <memory>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace vorn::gfx {

class TextLayout;

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

// Painting in points over a Cairo context: what the compositor and the views' custom drawing use.
class GraphicsContext {
public:
    // Borrows a context; the caller keeps it alive.
    explicit GraphicsContext(cairo_t* cr);
    // Paints into the image's own pixels, one point being `scale()` pixels.
    explicit GraphicsContext(Image& target);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    cairo_t* cairo() const { return cr; }

    void save();
    void restore();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void rotate(double angle);
    void concat(const AffineTransform& t);
    AffineTransform currentTransform() const;
    // Replaces the transform to the device (one that cannot be inverted is ignored).
    void setTransform(const AffineTransform& t);

    void clip(const Rect& r);
    void clip(const Path& p);
    Rect clipBounds() const;

    // Everything drawn between begin and end is composited at once with the alpha.
    void beginTransparencyLayer();
    void endTransparencyLayer(double alpha);

    void fillRect(const Rect& r, const Color& c);
    void fill(const Path& p, const Color& c, bool evenOdd = false);
    void stroke(const Path& p, const Color& c, double lineWidth, LineCap cap = LineCap::Butt,
                LineJoin join = LineJoin::Miter);
    // The whole image stretched over the rectangle, upright: its row 0 along the rectangle's top edge
    // (y grows downwards here, so no flip is needed). Filtered well when scaled; the same image,
    // rectangle and transform always give the same pixels.
    void drawImage(const Image& image, const Rect& into, double alpha = 1);
    // A linear gradient over the rectangle, from `start` to `end` in points.
    void fillLinearGradient(const Rect& r, const std::vector<Color>& colors,
                            const std::vector<double>& locations, Point start, Point end);
    void drawText(TextLayout& layout, const Rect& in);

private:
    cairo_t* cr = nullptr;
    cairo_surface_t* ownedSurface = nullptr;
};

} // namespace vorn::gfx

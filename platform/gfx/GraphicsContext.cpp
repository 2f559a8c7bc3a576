/*
 * Turns drawing calls in points into Cairo operations on one context, which is either borrowed or
 * made over an image's own pixels. Transform, clip, path, source and line settings live in that
 * context rather than in this class, so the fill and stroke methods lay down a fresh path and set
 * the source again on each call. Most bad numbers are turned away before Cairo sees them, because
 * an error there sticks to the context and silences later drawing. Saves and transparency layers
 * share one stack and must be closed in reverse order.
 */
#include "platform/gfx/GraphicsContext.h"

#include "platform/gfx/CairoPath.h"

#include "platform/gfx/TextLayout.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace vorn::gfx {

namespace {

void setColor(cairo_t* cr, const Color& c) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

bool finiteRect(const Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

} // namespace

GraphicsContext::GraphicsContext(cairo_t* context) : cr(context) {}

// The surface wraps the target's pixels without copying them, so the image must outlive this
// object. Image strides count 32-bit words and Cairo's count bytes, hence the factor 4.
GraphicsContext::GraphicsContext(Image& target) {
    ownedSurface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(target.mutablePixels()), CAIRO_FORMAT_ARGB32, target.pixelWidth(),
        target.pixelHeight(), target.stride() * 4);
    cr = cairo_create(ownedSurface);
    cairo_scale(cr, target.scale(), target.scale());
}

GraphicsContext::~GraphicsContext() {
    // A borrowed context leaves ownedSurface null and is not touched. The flush completes pending
    // drawing into the image's memory before the surface goes.
    if (ownedSurface) {
        cairo_destroy(cr);
        cairo_surface_flush(ownedSurface);
        cairo_surface_destroy(ownedSurface);
    }
}

void GraphicsContext::save() {
    cairo_save(cr);
}
void GraphicsContext::restore() {
    // Needs a matching save; an unmatched restore puts the Cairo context into its error state.
    cairo_restore(cr);
}

void GraphicsContext::translate(double dx, double dy) {
    if (std::isfinite(dx) && std::isfinite(dy)) cairo_translate(cr, dx, dy);
}

void GraphicsContext::scale(double sx, double sy) {
    // A zero factor would make the matrix singular, which Cairo treats as an error on the context.
    if (std::isfinite(sx) && std::isfinite(sy) && sx != 0 && sy != 0) cairo_scale(cr, sx, sy);
}

void GraphicsContext::rotate(double angle) {
    if (std::isfinite(angle)) cairo_rotate(cr, angle);
}

void GraphicsContext::concat(const AffineTransform& t) {
    // The determinant does not involve tx and ty, so they are checked separately.
    if (!t.isInvertible() || !std::isfinite(t.tx) || !std::isfinite(t.ty)) return;
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr, &m);
}

// Unlike concat, this also discards the scale set up for an image target: with the identity on a
// 2x image, one unit is one pixel.
void GraphicsContext::setTransform(const AffineTransform& t) {
    if (!t.isInvertible() || !std::isfinite(t.tx) || !std::isfinite(t.ty)) return;
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_set_matrix(cr, &m);
}

AffineTransform GraphicsContext::currentTransform() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void GraphicsContext::clip(const Rect& r) {
    if (!finiteRect(r)) return;
    const Rect s = r.standardized();
    cairo_new_path(cr);
    // Cairo intersects this with the clip in force, so a clip only shrinks until a restore brings
    // the earlier one back.
    cairo_rectangle(cr, s.minX(), s.minY(), s.width(), s.height());
    cairo_clip(cr);
}

void GraphicsContext::clip(const Path& p) {
    appendPath(cr, p);
    cairo_clip(cr);
}

Rect GraphicsContext::clipBounds() const {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    return {x0, y0, x1 - x0, y1 - y0};
}

void GraphicsContext::beginTransparencyLayer() {
    cairo_push_group(cr);
}

void GraphicsContext::endTransparencyLayer(double alpha) {
    // Popping the group also restores the state saved when it was pushed, so transforms and clips
    // set inside the layer end here.
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0);
    // Replacing the source lets go of the layer's surface now rather than at the next colour
    // change.
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
}

void GraphicsContext::fillRect(const Rect& r, const Color& c) {
    if (!finiteRect(r) || c.isClear()) return;
    const Rect s = r.standardized();
    cairo_new_path(cr);
    cairo_rectangle(cr, s.minX(), s.minY(), s.width(), s.height());
    setColor(cr, c);
    cairo_fill(cr);
}

void GraphicsContext::fill(const Path& p, const Color& c, bool evenOdd) {
    if (p.isEmpty() || c.isClear()) return;
    appendPath(cr, p);
    // The fill rule stays set in the context, so it is chosen on each call rather than only for
    // even-odd fills.
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    setColor(cr, c);
    cairo_fill(cr);
}

void GraphicsContext::stroke(const Path& p, const Color& c, double lineWidth, LineCap cap, LineJoin join) {
    if (p.isEmpty() || c.isClear() || !std::isfinite(lineWidth) || lineWidth <= 0) return;
    appendPath(cr, p);
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_cap(cr, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                           : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                    : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                            : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                      : CAIRO_LINE_JOIN_MITER);
    setColor(cr, c);
    cairo_stroke(cr);
}

namespace {

// Wraps the pixels without a copy, so the image must outlive the surface, which the caller
// destroys. The cast is there for Cairo's signature; the surface serves only as a source.
cairo_surface_t* surfaceOver(const Image& image) {
    return cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image.pixels())), CAIRO_FORMAT_ARGB32,
        image.pixelWidth(), image.pixelHeight(), image.stride() * 4);
}

} // namespace

void GraphicsContext::drawImage(const Image& image, const Rect& into, double alpha) {
    if (!finiteRect(into) || into.isEmpty()) return;
    const Rect r = into.standardized();
    const double a = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
    cairo_surface_t* src = surfaceOver(image);
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
    // The clip is what bounds the image: the padded pattern has no edge, and the paint below
    // covers whatever the clip lets through.
    cairo_clip(cr);
    cairo_translate(cr, r.minX(), r.minY());
    cairo_scale(cr, r.width() / image.pixelWidth(), r.height() / image.pixelHeight());
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    // Edges repeat their own pixels so that stretched images do not fade at their borders.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // Shrunk to less than half, every pixel must count (a costly filter); otherwise the bilinear one
    // loses nothing visible and costs a tenth (a video frame at three quarters: 0.5 ms, not 5).
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // These are the lengths of the transformed pixel axes, so rotation does not disturb them and
    // the target's scale counts. 200 pixels drawn over 50 points on a 2x target give 0.25 * 2 =
    // 0.5, which is not below the limit and stays bilinear.
    const double across = std::hypot(m.xx, m.yx), down = std::hypot(m.xy, m.yy);
    const bool shrunk = across < 0.5 || down < 0.5;
    cairo_pattern_set_filter(pattern, shrunk ? CAIRO_FILTER_GOOD : CAIRO_FILTER_BILINEAR);
    cairo_paint_with_alpha(cr, a);
    cairo_restore(cr);
    cairo_surface_destroy(src);
}

void GraphicsContext::fillLinearGradient(const Rect& r, const std::vector<Color>& colors,
                                         const std::vector<double>& locations, Point start, Point end) {
    if (!finiteRect(r) || colors.empty()) return;
    cairo_pattern_t* g = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    // When the counts differ the locations are ignored and the colours spaced evenly: three
    // colours land at 0, 0.5 and 1. A single colour goes to 0, which avoids dividing by zero.
    const bool spread = locations.size() != colors.size();
    for (std::size_t i = 0; i < colors.size(); ++i) {
        double at =
            spread ? (colors.size() == 1 ? 0.0 : double(i) / double(colors.size() - 1)) : locations[i];
        if (!std::isfinite(at)) at = 0;
        const Color& c = colors[i];
        cairo_pattern_add_color_stop_rgba(g, std::clamp(at, 0.0, 1.0), c.red, c.green, c.blue, c.alpha);
    }
    const Rect s = r.standardized();
    cairo_new_path(cr);
    cairo_rectangle(cr, s.minX(), s.minY(), s.width(), s.height());
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

void GraphicsContext::drawText(TextLayout& layout, const Rect& in) {
    layout.draw(cr, in);
}

} // namespace vorn::gfx

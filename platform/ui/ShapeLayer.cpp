/*
 * Draws a path with an optional fill and stroke. The path, the stroke colour and the stroke's two
 * ends live in the layer's model state, while fill colour, width, cap and join are plain fields
 * whose setters call touch() before writing. drawContents takes the first group from the state it
 * is handed and the second from the layer itself.
 */
#include "platform/ui/ShapeLayer.h"

#include "platform/gfx/GraphicsContext.h"
#include "platform/ui/Transaction.h"

#include <cmath>
#include <typeinfo>

namespace vorn::ui {

std::shared_ptr<ShapeLayer> ShapeLayer::make() {
    return std::make_shared<ShapeLayer>();
}

void ShapeLayer::setPath(std::optional<gfx::Path> p) {
    if (p == path()) return;
    // Has to be read before apply runs, since apply moves p away; for the same reason apply may
    // run only once.
    const bool moves = p && path();
    auto apply = [&] { changeModel("path", [&](LayerState& m) { m.path = std::move(p); }); };
    // To or from no path there is nothing to move between.
    if (moves)
        apply();
    else
        Transaction::withoutActions(apply);
}

void ShapeLayer::setFillColor(std::optional<gfx::Color> c) {
    if (c == fill) return;
    touch();
    fill = c;
}

void ShapeLayer::setStrokeColor(std::optional<gfx::Color> c) {
    if (c == strokeColor()) return;
    const bool moves = c && strokeColor();
    auto apply = [&] { changeModel("strokeColor", [&](LayerState& m) { m.strokeColor = c; }); };
    if (moves)
        apply();
    else
        Transaction::withoutActions(apply);
}

void ShapeLayer::setLineWidth(double w) {
    // NaN and infinities keep the old width. Negative widths become 0, which drawContents takes as
    // no stroke.
    if (!std::isfinite(w)) return;
    touch();
    width = std::max(0.0, w);
}

void ShapeLayer::setLineCap(ShapeLineCap c) {
    touch();
    cap = c;
}

void ShapeLayer::setLineJoin(ShapeLineJoin j) {
    touch();
    join = j;
}

void ShapeLayer::setStrokeStart(double s) {
    setValueForKeyPath("strokeStart", s);
}
void ShapeLayer::setStrokeEnd(double e) {
    setValueForKeyPath("strokeEnd", e);
}

void ShapeLayer::drawContents(gfx::GraphicsContext& ctx, const LayerState& state) {
    const auto& shape = state.path;
    const auto& stroke = state.strokeColor;
    if (!shape || shape->isEmpty()) return;
    if (fill) ctx.fill(*shape, *fill);
    // The stroke comes after the fill so that it lies on top of it. An empty or reversed range,
    // such as 0.6 to 0.4, strokes nothing.
    if (!stroke || width <= 0 || state.strokeEnd <= state.strokeStart) return;
    const gfx::LineCap c = cap == ShapeLineCap::Round    ? gfx::LineCap::Round
                           : cap == ShapeLineCap::Square ? gfx::LineCap::Square
                                                         : gfx::LineCap::Butt;
    const gfx::LineJoin j = join == ShapeLineJoin::Round   ? gfx::LineJoin::Round
                            : join == ShapeLineJoin::Bevel ? gfx::LineJoin::Bevel
                                                           : gfx::LineJoin::Miter;
    // The full range skips the trimming; 0.25 to 1, say, strokes a trimmed copy.
    if (state.strokeStart <= 0 && state.strokeEnd >= 1)
        ctx.stroke(*shape, *stroke, width, c, j);
    else
        ctx.stroke(shape->trimmed(state.strokeStart, state.strokeEnd), *stroke, width, c, j);
}

gfx::Rect ShapeLayer::contentExtent(const LayerState& state) const {
    if (!state.path || state.path->isEmpty()) return {};
    // Miter joins may reach out ten half line widths (the painter's limit); round ones one.
    const double reach = state.strokeColor ? width * (join == ShapeLineJoin::Miter ? 5 : 0.5) + 1 : 1;
    // A negative inset grows the box. Width 4 adds 21 points on each side with miter joins, 3 with
    // the other joins, and 1 without a stroke colour.
    return state.path->bounds().insetBy(-reach, -reach);
}

bool ShapeLayer::drawsPictures(const LayerState& state) const {
    return (state.path && !state.path->isEmpty()) || drawsImageOrView();
}

bool ShapeLayer::drawsOnAnyThread(const LayerState&) const {
    // A subclass may draw its own way.
    return typeid(*this) == typeid(ShapeLayer);
}

} // namespace vorn::ui

/*
 * Draws one path, fill first and stroke over it. The path, colours, width, cap and join are plain
 * members that are set at once after touch(), while the stroke's ends live in the layer state and
 * are set by key path. drawContents() therefore takes the ends from the state it is given, which
 * may hold values in mid-animation, and the rest from the members.
 */
#include "platform/ui/ShapeLayer.h"

#include "platform/gfx/GraphicsContext.h"

#include <cmath>

namespace vorn::ui {

std::shared_ptr<ShapeLayer> ShapeLayer::make() {
    return std::make_shared<ShapeLayer>();
}

void ShapeLayer::setPath(std::optional<gfx::Path> p) {
    touch();
    shape = std::move(p);
}

void ShapeLayer::setFillColor(std::optional<gfx::Color> c) {
    touch();
    fill = c;
}

void ShapeLayer::setStrokeColor(std::optional<gfx::Color> c) {
    touch();
    stroke = c;
}

void ShapeLayer::setLineWidth(double w) {
    // NaN and infinity leave the old width; a negative width becomes 0, which draws no stroke.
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
    if (!shape || shape->isEmpty()) return;
    if (fill) ctx.fill(*shape, *fill);
    // An empty or reversed range, such as 0.6 to 0.4, draws no stroke, but the fill above is
    // already drawn.
    if (!stroke || width <= 0 || state.strokeEnd <= state.strokeStart) return;
    const gfx::LineCap c = cap == ShapeLineCap::Round    ? gfx::LineCap::Round
                           : cap == ShapeLineCap::Square ? gfx::LineCap::Square
                                                         : gfx::LineCap::Butt;
    const gfx::LineJoin j = join == ShapeLineJoin::Round   ? gfx::LineJoin::Round
                            : join == ShapeLineJoin::Bevel ? gfx::LineJoin::Bevel
                                                           : gfx::LineJoin::Miter;
    // The full range strokes the path itself and saves making a trimmed copy.
    if (state.strokeStart <= 0 && state.strokeEnd >= 1)
        ctx.stroke(*shape, *stroke, width, c, j);
    else
        ctx.stroke(shape->trimmed(state.strokeStart, state.strokeEnd), *stroke, width, c, j);
}

} // namespace vorn::ui

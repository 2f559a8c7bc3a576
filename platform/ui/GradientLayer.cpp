/*
 * Paints a linear gradient over the layer's bounds; colours and locations come from the LayerState
 * passed in, while the end points are read straight from the members.
 */
#include "platform/ui/GradientLayer.h"

#include "platform/gfx/GraphicsContext.h"

#include <cmath>
#include <typeinfo>

namespace vorn::ui {

namespace {
// Replaces each non-finite coordinate alone, so (NaN, 0.5) becomes (0, 0.5); finite values outside
// 0..1 pass unclamped.
gfx::Point finiteUnit(gfx::Point p) {
    return {std::isfinite(p.x) ? p.x : 0.0, std::isfinite(p.y) ? p.y : 0.0};
}
} // namespace

std::shared_ptr<GradientLayer> GradientLayer::make() {
    return std::make_shared<GradientLayer>();
}

void GradientLayer::setColors(std::vector<gfx::Color> c) {
    change("colors", std::move(c));
}

void GradientLayer::setLocations(std::vector<double> l) {
    change("locations", std::move(l));
}

void GradientLayer::setStartPoint(gfx::Point p) {
    if (finiteUnit(p) == from) return;
    touch();
    from = finiteUnit(p);
}

void GradientLayer::setEndPoint(gfx::Point p) {
    if (finiteUnit(p) == to) return;
    touch();
    to = finiteUnit(p);
}

void GradientLayer::drawContents(gfx::GraphicsContext& ctx, const LayerState& state) {
    const gfx::Rect b = state.bounds;
    if (state.colors.empty() || b.isEmpty()) return;
    // With bounds starting at x 10 and 200 wide, a unit x of 0.5 lands at 10 + 0.5 * 200 = 110.
    const gfx::Point start{b.minX() + from.x * b.width(), b.minY() + from.y * b.height()};
    const gfx::Point end{b.minX() + to.x * b.width(), b.minY() + to.y * b.height()};
    ctx.fillLinearGradient(b, state.colors, state.locations, start, end);
}

// Without colours drawContents paints nothing, so the inherited check decides.
bool GradientLayer::drawsPictures(const LayerState& state) const {
    return !state.colors.empty() || drawsImageOrView();
}

bool GradientLayer::drawsOnAnyThread(const LayerState&) const {
    // A subclass may draw its own way.
    return typeid(*this) == typeid(GradientLayer);
}

} // namespace vorn::ui

#include "platform/ui/Compositor.h"

#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace vorn::ui {

namespace {

gfx::Path outline(const gfx::Rect& b, double radius, unsigned corners) {
    return radius > 0 ? gfx::Path::roundedRect(b, radius, corners) : gfx::Path::rect(b);
}

std::shared_ptr<gfx::Image> blank(const View& root, double scale) {
    const gfx::Rect b = root.bounds();
    const double s = (std::isfinite(scale) && scale > 0) ? scale : 1.0;
    return gfx::Image::make(static_cast<int>(std::ceil(b.width() * s)),
                            static_cast<int>(std::ceil(b.height() * s)), s);
}

void drawBody(gfx::GraphicsContext& ctx, Layer& layer, const LayerState& s);

void drawRoot(gfx::GraphicsContext& ctx, View& root) {
    // The root's own position and transform place it on the screen, not in its image.
    Layer& layer = *root.layer();
    if (layer.isHidden()) return;
    const LayerState s = layer.presentation();
    ctx.save();
    ctx.translate(-s.bounds.minX(), -s.bounds.minY());
    drawBody(ctx, layer, s);
    ctx.restore();
}

} // namespace

void Compositor::drawLayer(gfx::GraphicsContext& ctx, Layer& layer) {
    if (layer.isHidden()) return;
    const LayerState s = layer.presentation();
    const gfx::Rect b = s.bounds;
    const gfx::Point a = layer.anchorPoint();
    ctx.save();
    ctx.translate(s.position.x, s.position.y);
    ctx.concat(s.transform);
    ctx.translate(-a.x * b.width() - b.minX(), -a.y * b.height() - b.minY());
    drawBody(ctx, layer, s);
    ctx.restore();
}

namespace {

// The layer in its bounds' coordinates: background, contents, sublayers, border, at its opacity.
void drawBody(gfx::GraphicsContext& ctx, Layer& layer, const LayerState& s) {
    if (s.opacity <= 0.001) return;
    const gfx::Rect b = s.bounds;
    const bool grouped = s.opacity < 0.999;
    if (grouped) ctx.beginTransparencyLayer();

    const double radius = std::min(s.cornerRadius, std::min(b.width(), b.height()) / 2);
    const unsigned corners = layer.maskedCorners();
    if (!s.backgroundColor.isClear()) ctx.fill(outline(b, radius, corners), s.backgroundColor);

    ctx.save();
    if (layer.masksToBounds()) ctx.clip(outline(b, radius, corners));
    layer.drawContents(ctx, s);
    std::vector<Layer*> order;
    order.reserve(layer.sublayers().size());
    for (const auto& sub : layer.sublayers())
        order.push_back(sub.get());
    std::stable_sort(order.begin(), order.end(),
                     [](Layer* x, Layer* y) { return x->zPosition() < y->zPosition(); });
    for (Layer* sub : order)
        Compositor::drawLayer(ctx, *sub);
    ctx.restore();

    if (s.borderWidth > 0 && !s.borderColor.isClear()) {
        // The border lies inside the bounds, over the contents and the sublayers.
        const double w = std::min(s.borderWidth, std::min(b.width(), b.height()) / 2);
        const gfx::Rect inner = b.insetBy(w / 2, w / 2);
        ctx.stroke(outline(inner, std::max(0.0, radius - w / 2), corners), s.borderColor, w);
    }

    if (grouped) ctx.endTransparencyLayer(s.opacity);
}

} // namespace

std::shared_ptr<gfx::Image> Compositor::render(View& root, double scale) {
    auto img = blank(root, scale);
    if (!img) return nullptr;
    gfx::GraphicsContext ctx(*img);
    drawRoot(ctx, root);
    return img;
}

bool Compositor::writePng(View& root, double scale, const std::string& path) {
    auto img = render(root, scale);
    return img && img->writePng(path);
}

const gfx::Image& Compositor::renderFrame(View& root, double scale) {
    const gfx::Rect b = root.bounds();
    const int w = static_cast<int>(std::ceil(b.width() * scale)),
              h = static_cast<int>(std::ceil(b.height() * scale));
    if (!frame || frame->pixelWidth() != w || frame->pixelHeight() != h || frame->scale() != scale) {
        frame = blank(root, scale);
        if (!frame) frame = gfx::Image::make(1, 1, 1);
    } else {
        std::fill(frame->mutablePixels(), frame->mutablePixels() + std::size_t(w) * h, 0u);
    }
    gfx::GraphicsContext ctx(*frame);
    drawRoot(ctx, root);
    return *frame;
}

} // namespace vorn::ui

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
    if (!s.transform.isInvertible()) return; // flattened to nothing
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

// Background, contents, sublayers and border, in the layer's bounds coordinates.
void drawContent(gfx::GraphicsContext& ctx, Layer& layer, const LayerState& s) {
    const gfx::Rect b = s.bounds;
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
}

// One pass of a box blur of radius r over rows (or columns) of an 8-bit alpha plane.
void boxBlur(std::vector<unsigned char>& a, int w, int h, int r, bool horizontal) {
    if (r < 1) return;
    const int n = horizontal ? w : h, lines = horizontal ? h : w;
    std::vector<unsigned char> line(static_cast<std::size_t>(n));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> unsigned char& {
            return horizontal ? a[static_cast<std::size_t>(l) * w + i]
                              : a[static_cast<std::size_t>(i) * w + l];
        };
        for (int i = 0; i < n; ++i)
            line[static_cast<std::size_t>(i)] = at(i);
        int sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < n) ? line[static_cast<std::size_t>(i)] : 0;
        for (int i = 0; i < n; ++i) {
            at(i) = static_cast<unsigned char>(sum / (2 * r + 1));
            const int out = i - r, in = i + r + 1;
            if (out >= 0) sum -= line[static_cast<std::size_t>(out)];
            if (in < n) sum += line[static_cast<std::size_t>(in)];
        }
    }
}

// The layer drawn over its shadow: the blurred alpha of everything it draws, tinted and offset.
void drawWithShadow(gfx::GraphicsContext& ctx, Layer& layer, const LayerState& s) {
    cairo_t* cr = ctx.cairo();
    const gfx::Rect b = s.bounds;
    const double spread =
        s.shadowRadius * 3 + std::fabs(s.shadowOffset.width) + std::fabs(s.shadowOffset.height);
    cairo_save(cr);
    // Only the neighbourhood of the layer is blurred, not the whole frame.
    const gfx::Rect area = b.insetBy(-spread, -spread);
    cairo_rectangle(cr, area.minX(), area.minY(), area.width(), area.height());
    cairo_clip(cr);
    cairo_push_group(cr);
    drawContent(ctx, layer, s);
    cairo_pattern_t* group = cairo_pop_group(cr);

    cairo_surface_t* surface = nullptr;
    if (cairo_pattern_get_surface(group, &surface) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE) {
        cairo_surface_flush(surface);
        const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        double dox = 0, doy = 0;
        cairo_surface_get_device_offset(surface, &dox, &doy);
        double rx = s.shadowRadius, ry = 0;
        cairo_user_to_device_distance(cr, &rx, &ry);
        const double deviceRadius = std::hypot(rx, ry);
        double ox = s.shadowOffset.width, oy = s.shadowOffset.height;
        cairo_user_to_device_distance(cr, &ox, &oy);
        if (data && w > 0 && h > 0 && cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32) {
            cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
            const int maskStride = cairo_image_surface_get_stride(mask);
            std::vector<unsigned char> alpha(static_cast<std::size_t>(w) * h);
            for (int y = 0; y < h; ++y) {
                const auto* row =
                    reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
                for (int x = 0; x < w; ++x)
                    alpha[static_cast<std::size_t>(y) * w + x] = static_cast<unsigned char>(row[x] >> 24);
            }
            // Three box passes come close to a Gaussian of sigma = radius / 2.
            const double sigma = deviceRadius / 2;
            const int box = static_cast<int>(std::lround(std::sqrt(sigma * sigma * 4.0 + 1) / 2));
            for (int pass = 0; pass < 3; ++pass) {
                boxBlur(alpha, w, h, box, true);
                boxBlur(alpha, w, h, box, false);
            }
            cairo_surface_flush(mask);
            unsigned char* m = cairo_image_surface_get_data(mask);
            for (int y = 0; y < h; ++y)
                std::copy_n(alpha.data() + static_cast<std::size_t>(y) * w, w,
                            m + static_cast<std::size_t>(y) * maskStride);
            cairo_surface_mark_dirty(mask);
            cairo_save(cr);
            // A layer that clips to its bounds clips its own shadow too.
            if (layer.masksToBounds()) {
                const double radius = std::min(s.cornerRadius, std::min(b.width(), b.height()) / 2);
                ctx.clip(outline(b, radius, layer.maskedCorners()));
            }
            cairo_identity_matrix(cr);
            const gfx::Color c = s.shadowColor;
            cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * s.shadowOpacity);
            cairo_mask_surface(cr, mask, -dox + ox, -doy + oy);
            cairo_restore(cr);
            cairo_surface_destroy(mask);
        }
    }
    cairo_set_source(cr, group);
    cairo_paint(cr);
    cairo_pattern_destroy(group);
    cairo_restore(cr);
}

// The layer in its bounds' coordinates at its opacity, over its shadow when it has one.
void drawBody(gfx::GraphicsContext& ctx, Layer& layer, const LayerState& s) {
    if (s.opacity <= 0.001) return;
    const bool grouped = s.opacity < 0.999;
    if (grouped) ctx.beginTransparencyLayer();
    if (s.shadowOpacity > 0 && !s.shadowColor.isClear())
        drawWithShadow(ctx, layer, s);
    else
        drawContent(ctx, layer, s);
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

/*
 * Draws the latest frame of a shared frame buffer, fitted and centred in the view. Each redraw
 * takes the frame afresh, and place() works out which part of it to show and where, with the crop
 * text parsed by cropAspect(). Crop text that does not parse is treated as no crop.
 */
#include "platform/media/VideoSurfaceView.h"

#include "platform/gfx/GraphicsContext.h"

#include <charconv>
#include <cmath>

namespace vorn::media {

namespace {

// The whole text has to be one finite number above zero: "2.35" passes, while "", "16x", "+16",
// "-4" and "inf" give none.
std::optional<double> positiveNumber(std::string_view text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

} // namespace

std::shared_ptr<VideoSurfaceView> VideoSurfaceView::make() {
    auto view = std::make_shared<VideoSurfaceView>();
    // The bars beside a fitted frame are never painted, so the view cannot claim to be opaque.
    view->setOpaque(false);
    view->setUserInteractionEnabled(false);
    view->setAutoresizingMask(ui::autoresizing::flexibleWidth | ui::autoresizing::flexibleHeight);
    return view;
}

void VideoSurfaceView::setFrames(std::shared_ptr<VideoFrameBuffer> buffer) {
    frames = std::move(buffer);
    setNeedsDisplay();
}

void VideoSurfaceView::setCropGeometry(std::optional<std::string> geometry) {
    crop = std::move(geometry);
    setNeedsDisplay();
}

std::optional<double> VideoSurfaceView::cropAspect(const std::string& geometry) {
    // The first colon splits the text: "16:9" gives 1.78, while "16:9:1" fails because "9:1" is
    // not a number.
    const auto colon = geometry.find(':');
    if (colon == std::string::npos) return std::nullopt;
    auto w = positiveNumber(std::string_view(geometry).substr(0, colon));
    auto h = positiveNumber(std::string_view(geometry).substr(colon + 1));
    if (!w || !h) return std::nullopt;
    return *w / *h;
}

std::optional<VideoSurfaceView::Placement>
VideoSurfaceView::place(gfx::Size frame, const std::optional<std::string>& crop, const gfx::Rect& bounds) {
    // Written as negated comparisons so that a not-a-number size is turned away too.
    if (!(frame.width > 0) || !(frame.height > 0) || bounds.isEmpty()) return std::nullopt;
    gfx::Rect source(0, 0, frame.width, frame.height);
    if (auto aspect = crop ? cropAspect(*crop) : std::nullopt) {
        // A frame wider than the crop loses its sides, any other its top and bottom. A 1920x1080
        // frame with "4:3" keeps 1440x1080 starting at x 240; in 800x800 bounds that part lands at
        // y 100, 800x600 in size.
        if (frame.width / frame.height > *aspect) {
            const double w = frame.height * *aspect;
            source = gfx::Rect((frame.width - w) / 2, 0, w, frame.height);
        } else {
            const double h = frame.width / *aspect;
            source = gfx::Rect(0, (frame.height - h) / 2, frame.width, h);
        }
    }
    const gfx::Rect b = bounds.standardized();
    const double scale = std::min(b.width() / source.width(), b.height() / source.height());
    const double w = source.width() * scale, h = source.height() * scale;
    return Placement{source, gfx::Rect(b.midX() - w / 2, b.midY() - h / 2, w, h)};
}

void VideoSurfaceView::drawRect(gfx::GraphicsContext& ctx, const gfx::Rect&) {
    auto image = frames ? frames->latest() : nullptr;
    if (!image) return;
    auto placement = place({double(image->pixelWidth()), double(image->pixelHeight())}, crop, bounds());
    if (!placement) return;
    // The whole frame is drawn at the scale that maps the shown part onto its destination, clipped
    // to the destination.
    const gfx::Rect& s = placement->source;
    const gfx::Rect& d = placement->destination;
    // One scale serves both axes, since place() keeps the source's proportions. In the 4:3 case
    // above it is 0.556, so the full image is drawn 1066.7 wide from x -133.3 and the clip hides
    // what lies outside 0 to 800.
    const double scale = d.width() / s.width();
    ctx.save();
    ctx.clip(d);
    ctx.drawImage(*image, gfx::Rect(d.minX() - s.minX() * scale, d.minY() - s.minY() * scale,
                                    image->pixelWidth() * scale, image->pixelHeight() * scale));
    ctx.restore();
}

} // namespace vorn::media

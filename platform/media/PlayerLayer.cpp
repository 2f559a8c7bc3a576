/*
 * Shows a trailer's video by polling: each display link tick compares the player's frame buffer
 * and publish count with those seen last, keeps a new frame and asks for a redraw, which scales
 * that frame into the layer's bounds. The link starts after construction, because its weak
 * reference comes from shared_from_this(), which needs a shared pointer that already owns the
 * layer.
 */
#include "platform/media/PlayerLayer.h"

#include "platform/gfx/GraphicsContext.h"
#include "platform/media/TrailerPlayer.h"
#include "platform/media/VideoFrameBuffer.h"
#include "platform/ui/DisplayLink.h"

#include <algorithm>

namespace vorn::media {

std::shared_ptr<PlayerLayer> PlayerLayer::make(std::shared_ptr<TrailerPlayer> player) {
    auto layer = std::make_shared<PlayerLayer>(std::move(player));
    layer->startRefreshes();
    return layer;
}

PlayerLayer::PlayerLayer(std::shared_ptr<TrailerPlayer> player) : source(std::move(player)) {}

PlayerLayer::~PlayerLayer() {
    if (link) link->invalidate();
}

void PlayerLayer::setVideoGravity(VideoGravity g) {
    if (g == gravity) return;
    gravity = g;
    setNeedsDisplay();
}

PlayerLayer::ReadyObservation PlayerLayer::observeReadyForDisplay(std::function<void(bool)> observer) {
    return ready.observe([observer = std::move(observer)](const bool& value) { observer(value); });
}

void PlayerLayer::startRefreshes() {
    // With no source there is no link, so refresh() can use the source unchecked.
    if (!source || link) return;
    // The link holds its target, so it holds the layer weakly; the layer's end invalidates it.
    link = ui::DisplayLink::make([weak = std::weak_ptr<PlayerLayer>(std::static_pointer_cast<PlayerLayer>(
                                      shared_from_this()))](ui::DisplayLink&) {
        if (auto self = weak.lock()) self->refresh();
    });
    link->addToMainRunLoop();
}

void PlayerLayer::refresh() {
    auto frames = source->frames();
    if (!frames) return;
    const std::uint64_t count = frames->publishedCount();
    // Neither pointer ordering before the other means both share one control block. A replaced
    // buffer is therefore noticed even when its count equals the old one's.
    const bool sameBuffer = !buffer.owner_before(frames) && !frames.owner_before(buffer);
    if (sameBuffer && count == published) return;
    buffer = frames;
    published = count;
    // When the video output closes (at the end) the buffer empties; the last frame stays on screen.
    auto latest = frames->latest();
    if (!latest || latest == shownFrame) return;
    shownFrame = std::move(latest);
    setNeedsDisplay();
    if (!ready.get()) ready.set(true);
}

void PlayerLayer::drawContents(gfx::GraphicsContext& ctx, const ui::LayerState& state) {
    ui::Layer::drawContents(ctx, state);
    if (!shownFrame || shownFrame->width() <= 0 || shownFrame->height() <= 0) return;
    const gfx::Rect b = state.bounds;
    // A 1920x1080 frame in 400x400 bounds gives sx 0.208 and sy 0.370: ResizeAspect draws it
    // 400x225, ResizeAspectFill 711x400 with the sides clipped.
    const double sx = b.width() / shownFrame->width(), sy = b.height() / shownFrame->height();
    gfx::Rect into = b;
    if (gravity != VideoGravity::Resize) {
        const double s = gravity == VideoGravity::ResizeAspectFill ? std::max(sx, sy) : std::min(sx, sy);
        const double w = shownFrame->width() * s, h = shownFrame->height() * s;
        into = {b.midX() - w / 2, b.midY() - h / 2, w, h};
    }
    ctx.save();
    ctx.clip(b);
    ctx.drawImage(*shownFrame, into);
    ctx.restore();
}

} // namespace vorn::media

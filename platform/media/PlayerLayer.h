#pragma once

#include "platform/core/Observable.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Layer.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vorn::ui {
class DisplayLink;
}

namespace vorn::media {

class TrailerPlayer;
class VideoFrameBuffer;

// How the video fills the player layer's bounds: whole (letterboxed), cut to fill them, or stretched.
enum class VideoGravity { ResizeAspect, ResizeAspectFill, Resize };

// A layer that shows the video of a trailer player: at every display refresh it takes the
// player's latest decoded frame, and the compositor draws that frame in the layer's bounds as the
// video gravity says, clipped to them. The layer holds its player. Main thread only.
class PlayerLayer : public ui::Layer {
public:
    static std::shared_ptr<PlayerLayer> make(std::shared_ptr<TrailerPlayer> player);
    explicit PlayerLayer(std::shared_ptr<TrailerPlayer> player);
    ~PlayerLayer() override;
    const char* kindName() const override { return "player"; }

    const std::shared_ptr<TrailerPlayer>& player() const { return source; }

    VideoGravity videoGravity() const { return gravity; }
    void setVideoGravity(VideoGravity g);

    // Whether a frame of the player's video can be shown; it turns true with the first frame.
    bool isReadyForDisplay() const { return ready.get(); }
    using ReadyObservation = std::unique_ptr<core::Observable<bool>::Handle>;
    // Told of every new value of the flag (not of the current one), on the main thread.
    [[nodiscard]] ReadyObservation observeReadyForDisplay(std::function<void(bool)> observer);

    // The frame drawn now; none before the first.
    const std::shared_ptr<gfx::Image>& displayedFrame() const { return shownFrame; }

    void drawContents(gfx::GraphicsContext& ctx, const ui::LayerState& state) override;

private:
    void startRefreshes();
    void refresh();

    std::shared_ptr<TrailerPlayer> source;
    VideoGravity gravity = VideoGravity::ResizeAspect;
    core::Observable<bool> ready{false};
    std::shared_ptr<gfx::Image> shownFrame;
    std::weak_ptr<VideoFrameBuffer> buffer; // the one the frame came from, held weakly: frames are large
    std::uint64_t published = 0;
    std::shared_ptr<ui::DisplayLink> link;
};

} // namespace vorn::media

#pragma once

#include "platform/media/VideoFrameBuffer.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace vorn::media {

// Shows the latest frame of a frame buffer inside a player's drawable: scaled to fit and centred,
// cut to the crop geometry's aspect ratio around the frame's centre first when there is one.
class VideoSurfaceView : public ui::View {
public:
    static std::shared_ptr<VideoSurfaceView> make();
    const char* className() const override { return "VideoSurfaceView"; }

    void setFrames(std::shared_ptr<VideoFrameBuffer> frames);
    void setCropGeometry(std::optional<std::string> geometry);
    void drawRect(gfx::GraphicsContext& ctx, const gfx::Rect& rect) override;

    // The part of a frame shown and where it goes in the bounds; none when nothing can be shown.
    struct Placement {
        gfx::Rect source;
        gfx::Rect destination;
    };
    static std::optional<Placement> place(gfx::Size frame, const std::optional<std::string>& crop,
                                          const gfx::Rect& bounds);
    // The aspect ratio of a "W:H" crop geometry; none for any other text.
    static std::optional<double> cropAspect(const std::string& geometry);

private:
    std::shared_ptr<VideoFrameBuffer> frames;
    std::optional<std::string> crop;
};

} // namespace vorn::media

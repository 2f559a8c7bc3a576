#pragma once

#include "platform/gfx/Image.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vorn::media {

// The latest decoded video frame. The decoder side (libVLC's video output thread) writes a frame
// into the plane and publishes it; any thread may take the latest frame as an image that stays
// unchanged for as long as it is held.
//
// Frames are reused. The painter keeps scaled copies inside an image it draws, so an image is
// written again only after its last holder let it go, and that hand-back goes through the
// buffer's lock: whatever the main thread did to a frame happens before the decoder writes it.
class VideoFrameBuffer {
public:
    // Largest frame side kept; larger video is scaled down by libVLC before it arrives.
    static constexpr int maxSide = 4096;

    VideoFrameBuffer();

    // Decoder side. Frames of width x height 32-bit pixels (blue, green, red, unused byte in
    // memory, Cairo's order on little-endian machines); false for a size that cannot be kept.
    bool configure(int width, int height);
    std::uint32_t* plane() { return pixels.data(); }
    int width() const { return frameWidth; }
    int height() const { return frameHeight; }
    // The frame written into the plane becomes the latest.
    void publish();
    // The video output went away: no frame any more.
    void clear();

    // Any thread.
    std::shared_ptr<gfx::Image> latest() const;
    std::uint64_t publishedCount() const { return published.load(); }

    struct Pool;

private:
    int frameWidth = 0;
    int frameHeight = 0;
    std::vector<std::uint32_t> pixels;
    std::shared_ptr<Pool> pool;
    std::atomic<std::uint64_t> published{0};
};

} // namespace vorn::media

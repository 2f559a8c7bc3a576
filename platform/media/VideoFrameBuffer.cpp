#include "platform/media/VideoFrameBuffer.h"

namespace vorn::media {

bool VideoFrameBuffer::configure(int width, int height) {
    if (width < 1 || height < 1 || width > maxSide || height > maxSide) return false;
    frameWidth = width;
    frameHeight = height;
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    return true;
}

void VideoFrameBuffer::publish() {
    if (pixels.empty()) return;
    std::shared_ptr<gfx::Image> target;
    {
        std::lock_guard lock(mutex);
        // The spare is reachable from nowhere else once its last reader let it go, so it can be
        // written without touching an image someone still holds.
        if (spare && spare.use_count() == 1 && spare->pixelWidth() == frameWidth &&
            spare->pixelHeight() == frameHeight)
            target = std::move(spare);
        spare.reset();
    }
    if (!target) target = gfx::Image::make(frameWidth, frameHeight);
    if (!target) return;
    std::uint32_t* out = target->mutablePixels();
    const std::size_t count = pixels.size();
    // Video is opaque: the unused byte becomes full alpha.
    for (std::size_t i = 0; i < count; ++i)
        out[i] = pixels[i] | 0xff000000u;
    {
        std::lock_guard lock(mutex);
        spare = std::move(current);
        current = std::move(target);
    }
    published.fetch_add(1);
}

void VideoFrameBuffer::clear() {
    std::lock_guard lock(mutex);
    current.reset();
    spare.reset();
}

std::shared_ptr<gfx::Image> VideoFrameBuffer::latest() const {
    std::lock_guard lock(mutex);
    return current;
}

} // namespace vorn::media

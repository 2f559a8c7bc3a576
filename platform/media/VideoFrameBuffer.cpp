#include "platform/media/VideoFrameBuffer.h"

namespace vorn::media {

// Shared with the handed-out frames, whose last holder may let go after the buffer is gone.
struct VideoFrameBuffer::Pool {
    std::mutex mutex;
    std::shared_ptr<gfx::Image> current;               // as handed out
    std::vector<std::shared_ptr<gfx::Image>> returned; // let go by every holder, free to write
};

namespace {

constexpr std::size_t keptReturned = 2;

// A frame as handed out: when its last holder lets it go, the image goes back to the pool.
std::shared_ptr<gfx::Image> handOut(std::shared_ptr<gfx::Image> image,
                                    const std::shared_ptr<VideoFrameBuffer::Pool>& pool) {
    gfx::Image* raw = image.get();
    return std::shared_ptr<gfx::Image>(
        raw, [image = std::move(image), weak = std::weak_ptr(pool)](gfx::Image*) mutable {
            auto owner = weak.lock();
            if (!owner) return;
            std::lock_guard lock(owner->mutex);
            if (owner->returned.size() < keptReturned) owner->returned.push_back(std::move(image));
        });
}

} // namespace

VideoFrameBuffer::VideoFrameBuffer() : pool(std::make_shared<Pool>()) {}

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
        std::lock_guard lock(pool->mutex);
        while (!target && !pool->returned.empty()) {
            auto image = std::move(pool->returned.back());
            pool->returned.pop_back();
            if (image->pixelWidth() == frameWidth && image->pixelHeight() == frameHeight)
                target = std::move(image);
        }
    }
    if (!target) target = gfx::Image::make(frameWidth, frameHeight);
    if (!target) return;
    std::uint32_t* out = target->mutablePixels();
    const std::size_t count = pixels.size();
    // Video is opaque: the unused byte becomes full alpha.
    for (std::size_t i = 0; i < count; ++i)
        out[i] = pixels[i] | 0xff000000u;
    auto frame = handOut(std::move(target), pool);
    {
        std::lock_guard lock(pool->mutex);
        std::swap(pool->current, frame);
    }
    // The previous frame is let go outside the lock: its hand-back takes the lock.
    frame.reset();
    published.fetch_add(1);
}

void VideoFrameBuffer::clear() {
    std::shared_ptr<gfx::Image> last;
    {
        std::lock_guard lock(pool->mutex);
        last = std::move(pool->current);
        pool->returned.clear();
    }
}

std::shared_ptr<gfx::Image> VideoFrameBuffer::latest() const {
    std::lock_guard lock(pool->mutex);
    return pool->current;
}

} // namespace vorn::media

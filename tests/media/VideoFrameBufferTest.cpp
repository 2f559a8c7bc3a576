#include "platform/media/VideoFrameBuffer.h"

#include "platform/gfx/GraphicsContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vorn::media {
namespace {

void fill(VideoFrameBuffer& buffer, std::uint32_t pixel) {
    std::fill(buffer.plane(), buffer.plane() + buffer.width() * buffer.height(), pixel);
}

TEST(VideoFrameBuffer, PublishesOpaqueFramesThatStayAsTheyWereWhileHeld) {
    VideoFrameBuffer buffer;
    EXPECT_EQ(buffer.latest(), nullptr);
    ASSERT_TRUE(buffer.configure(4, 2));
    fill(buffer, 0x00ff0000); // red, with libVLC's unused byte at 0
    buffer.publish();
    auto first = buffer.latest();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pixelWidth(), 4);
    EXPECT_EQ(first->pixelHeight(), 2);
    EXPECT_EQ(first->pixelAt(3, 1), 0xffff0000u);

    // Three more publishes while the first frame is still held, so storage reused for writing
    // would show up as a changed pixel in it. Each pixel gains full alpha: 0x000000ff comes back
    // as 0xff0000ff.
    for (std::uint32_t pixel : {0x000000ffu, 0x0000ff00u, 0x00ffffffu}) {
        fill(buffer, pixel);
        buffer.publish();
        EXPECT_EQ(buffer.latest()->pixelAt(0, 0), pixel | 0xff000000u);
        EXPECT_EQ(first->pixelAt(0, 0), 0xffff0000u) << "a frame someone holds never changes";
    }
    // One publish before the loop and three in it.
    EXPECT_EQ(buffer.publishedCount(), 4u);

    buffer.clear();
    EXPECT_EQ(buffer.latest(), nullptr);
}

// The painter keeps scaled copies inside the images it draws; a frame the decoder writes again
// must have been let go by the painter first, and the thread sanitizer must see it so.
TEST(VideoFrameBuffer, AFrameIsWrittenAgainOnlyAfterItsHoldersLetItGo) {
    VideoFrameBuffer buffer;
    ASSERT_TRUE(buffer.configure(64, 36));
    std::atomic<bool> done{false};
    std::thread decoder([&] {
        for (std::uint32_t i = 0; !done; ++i) {
            fill(buffer, i & 0xffffff);
            buffer.publish();
        }
    });
    auto canvas = gfx::Image::make(128, 72);
    gfx::GraphicsContext painter(*canvas);
    int drawn = 0;
    while (drawn < 2000) {
        auto frame = buffer.latest();
        if (!frame) continue;
        const std::uint32_t pixel = frame->pixelAt(0, 0);
        for (int i = 0; i < 2; ++i) // the second draw at that size keeps a scaled copy
            painter.drawImage(*frame, gfx::Rect(0, 0, 128, 72));
        EXPECT_EQ(frame->pixelAt(63, 35), pixel) << "a frame someone holds never changes";
        ++drawn;
    }
    done = true;
    decoder.join();
}

TEST(VideoFrameBuffer, RefusesSizesItCannotKeep) {
    VideoFrameBuffer buffer;
    for (auto [w, h] : {std::pair{0, 10}, {10, -1}, {VideoFrameBuffer::maxSide + 1, 10}})
        EXPECT_FALSE(buffer.configure(w, h));
    buffer.publish(); // nothing configured: nothing to publish
    EXPECT_EQ(buffer.latest(), nullptr);
}

} // namespace
} // namespace vorn::media

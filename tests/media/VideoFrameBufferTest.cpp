/*
 * Drives a frame buffer through its working cycle: configure a size, write pixels into the plane,
 * publish, then read the latest frame. It also checks which sizes are refused and that nothing can
 * be published without an accepted one.
 */
#include "platform/media/VideoFrameBuffer.h"

#include <gtest/gtest.h>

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

TEST(VideoFrameBuffer, RefusesSizesItCannotKeep) {
    VideoFrameBuffer buffer;
    for (auto [w, h] : {std::pair{0, 10}, {10, -1}, {VideoFrameBuffer::maxSide + 1, 10}})
        EXPECT_FALSE(buffer.configure(w, h));
    buffer.publish(); // nothing configured: nothing to publish
    EXPECT_EQ(buffer.latest(), nullptr);
}

} // namespace
} // namespace vorn::media

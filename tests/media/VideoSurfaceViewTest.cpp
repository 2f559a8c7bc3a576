/*
 * Checks the geometry behind showing a video frame in a view. One test gives a frame size, an
 * optional crop text and the view's bounds to the placement function and compares the resulting
 * source and destination rectangles. The other checks which crop texts are read as an aspect ratio
 * at all.
 */
#include "platform/media/VideoSurfaceView.h"

#include <gtest/gtest.h>

namespace vorn::media {
namespace {

TEST(VideoSurfaceView, FitsTheFrameAndCutsItToTheCropAspect) {
    struct Case {
        gfx::Size frame;
        std::optional<std::string> crop;
        gfx::Rect bounds;
        gfx::Rect source;
        gfx::Rect destination;
    };
    // In the first row the scale is min(320/160, 320/90) = 2, giving 320 x 180 at y (320 - 180) /
    // 2 = 70. For "1:1" the source keeps 90 of 160 columns, starting at (160 - 90) / 2 = 35. For
    // "321:40" it keeps 160 * 40 / 321 = 19.9377 rows.
    const Case cases[] = {
        {{160, 90}, std::nullopt, {0, 0, 320, 320}, {0, 0, 160, 90}, {0, 70, 320, 180}}, // letterboxed
        {{160, 90}, std::nullopt, {0, 0, 400, 90}, {0, 0, 160, 90}, {120, 0, 160, 90}},  // pillarboxed
        {{160, 90}, "1:1", {0, 0, 320, 320}, {35, 0, 90, 90}, {0, 0, 320, 320}},         // sides cut
        {{160, 90},
         "321:40",
         {0, 0, 321, 40},
         {0, 35.0312, 160, 19.9377},
         {0, 0, 321, 40}},                                                        // top and bottom cut
        {{160, 90}, "0:1", {0, 0, 320, 320}, {0, 0, 160, 90}, {0, 70, 320, 180}}, // no geometry: whole
        {{160, 90}, "wide", {0, 0, 320, 320}, {0, 0, 160, 90}, {0, 70, 320, 180}},
    };
    for (const auto& c : cases) {
        auto p = VideoSurfaceView::place(c.frame, c.crop, c.bounds);
        ASSERT_TRUE(p) << c.crop.value_or("none");
        for (auto [got, want] : {std::pair{p->source, c.source}, {p->destination, c.destination}}) {
            EXPECT_NEAR(got.minX(), want.minX(), 1e-3) << c.crop.value_or("none");
            EXPECT_NEAR(got.minY(), want.minY(), 1e-3) << c.crop.value_or("none");
            EXPECT_NEAR(got.width(), want.width(), 1e-3) << c.crop.value_or("none");
            EXPECT_NEAR(got.height(), want.height(), 1e-3) << c.crop.value_or("none");
        }
    }
    // With an empty side in the view or the frame there is no scale to compute, so no placement
    // comes back.
    EXPECT_FALSE(VideoSurfaceView::place({160, 90}, std::nullopt, {0, 0, 0, 10}));
    EXPECT_FALSE(VideoSurfaceView::place({0, 90}, std::nullopt, {0, 0, 10, 10}));
}

TEST(VideoSurfaceView, ReadsOnlyWidthToHeightGeometries) {
    EXPECT_DOUBLE_EQ(*VideoSurfaceView::cropAspect("16:9"), 16.0 / 9.0);
    for (std::string text : {"", ":", "16:", ":9", "16x9+0+0", "-1:2", "inf:1", "nan:1", "1:0", "2:1:1"})
        EXPECT_FALSE(VideoSurfaceView::cropAspect(text)) << text;
}

} // namespace
} // namespace vorn::media

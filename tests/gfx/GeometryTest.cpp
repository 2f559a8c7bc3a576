/*
 * Checks rectangle edges, insets and overlap, and the order and inverse of affine transforms, with
 * small numbers worked out by hand.
 */
#include "platform/gfx/Geometry.h"

#include <gtest/gtest.h>

using namespace vorn::gfx;

TEST(Rect, EdgesMidpointsAndInsets) {
    const Rect r{10, 20, 100, 50};
    EXPECT_EQ(r.minX(), 10);
    EXPECT_EQ(r.maxX(), 110);
    EXPECT_EQ(r.midY(), 45);
    EXPECT_EQ(r.insetBy(5, 10), (Rect{15, 30, 90, 30}));
    // The insets run top, left, bottom, right: x is 10 + 2, y is 20 + 1, width is 100 - 2 - 4 and
    // height is 50 - 1 - 3.
    EXPECT_EQ(r.inset({1, 2, 3, 4}), (Rect{12, 21, 94, 46}));
    EXPECT_TRUE(r.intersects({100, 60, 20, 20}));
    // Touching at x = 110 is not overlapping.
    EXPECT_FALSE(r.intersects({110, 20, 5, 5}));
    EXPECT_EQ(r.intersection({100, 60, 20, 20}), (Rect{100, 60, 10, 10}));
}

TEST(AffineTransform, ConcatenationOrderAndInverse) {
    const auto t = AffineTransform::translation(10, 0).concatenated(AffineTransform::scale(2, 2));
    // The translation applies first: (1, 1) moves to (11, 1), then doubles to (22, 2).
    EXPECT_EQ(t.apply(Point{1, 1}), (Point{22, 2}));
    const auto inv = t.inverted();
    const Point back = inv.apply(t.apply(Point{3, 4}));
    EXPECT_NEAR(back.x, 3, 1e-12);
    EXPECT_NEAR(back.y, 4, 1e-12);
    // A zero scale has no inverse and gives the identity.
    EXPECT_EQ(AffineTransform::scale(0, 0).inverted(), AffineTransform::identity());
}

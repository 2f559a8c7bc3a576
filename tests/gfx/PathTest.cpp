#include "platform/gfx/Path.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorn::gfx;

namespace {

void expectRect(const Rect& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.minX(), x, 1e-6);
    EXPECT_NEAR(r.minY(), y, 1e-6);
    EXPECT_NEAR(r.width(), w, 1e-6);
    EXPECT_NEAR(r.height(), h, 1e-6);
}

// The ring's countdown path: lines and quarter arcs clockwise around a rounded rectangle, open.
Path countdown(const Rect& q, double r) {
    Path p;
    p.moveTo({q.minX() + r, q.minY()});
    p.lineTo({q.maxX() - r, q.minY()});
    p.addArc({q.maxX() - r, q.minY() + r}, r, -M_PI / 2, 0);
    p.lineTo({q.maxX(), q.maxY() - r});
    p.addArc({q.maxX() - r, q.maxY() - r}, r, 0, M_PI / 2);
    p.lineTo({q.minX() + r, q.maxY()});
    p.addArc({q.minX() + r, q.maxY() - r}, r, M_PI / 2, M_PI);
    p.lineTo({q.minX(), q.minY() + r});
    p.addArc({q.minX() + r, q.minY() + r}, r, M_PI, 3 * M_PI / 2);
    return p;
}

} // namespace

TEST(Path, CountdownPathBoundsAndLength) {
    const Rect q = Rect{0, 0, 702, 272}.insetBy(0.5, 0.5);
    const Path p = countdown(q, 6.5);
    expectRect(p.bounds(), 0.5, 0.5, 701, 271);
    const double straight = 2 * (701 - 13) + 2 * (271 - 13);
    EXPECT_NEAR(p.length(), straight + 2 * M_PI * 6.5, 0.05);
    // Half of it ends at the far corner, having run along the top and down the right side.
    const Rect half = p.trimmed(0, 0.5).bounds();
    EXPECT_NEAR(half.maxX(), 701.5, 1e-6);
    EXPECT_NEAR(half.maxY(), 271.5, 0.5);
    EXPECT_TRUE(p.trimmed(0.5, 0.5).isEmpty());
}

TEST(Path, RoundedRectHoldsRadiusToHalfTheShorterSide) {
    expectRect(Path::roundedRect({10, 10, 40, 20}, 50).bounds(), 10, 10, 40, 20);
    EXPECT_TRUE(Path().bounds().isEmpty());
    Path bad;
    bad.moveTo({NAN, 0});
    bad.addArc({0, 0}, INFINITY, 0, 1);
    EXPECT_TRUE(bad.isEmpty());
}

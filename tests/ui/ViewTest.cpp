#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::ui;

TEST(View, FrameBoundsCenterUnderSlant) {
    auto v = View::make({0, 0, 100, 20});
    v->setTransform({1, 0, -0.22, 1, 0, 0});
    EXPECT_EQ(v->bounds().size, (gfx::Size{100, 20}));
    EXPECT_EQ(v->center(), (gfx::Point{50, 10}));
    const gfx::Rect f = v->frame();
    EXPECT_NEAR(f.width(), 104.4, 1e-9);
    EXPECT_NEAR(f.minX(), -2.2, 1e-9);
}

TEST(View, SubviewsAndWindow) {
    auto w = Window::make({0, 0, 200, 100});
    auto a = View::make(), b = View::make();
    w->addSubview(a);
    w->insertSubview(b, 0);
    ASSERT_EQ(w->subviews().size(), 2u);
    EXPECT_EQ(w->subviews()[0], b);
    EXPECT_EQ(a->window(), w);
    a->removeFromSuperview();
    EXPECT_EQ(a->window(), nullptr);
    EXPECT_EQ(a->superview(), nullptr);
}

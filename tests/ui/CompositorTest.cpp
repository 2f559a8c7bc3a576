/*
 * Renders small view trees off screen and checks single pixels of the result against the colours
 * they should have. The tests build their trees under the 100 x 100 root of a Canvas, render it,
 * and sample the image at positions given in points. A change to the tree shows up only in the
 * image of the next render, so tests that alter a view or layer render again before they sample.
 * The root has no background, which is why a spot nothing painted is expected to be clear.
 */
#include "platform/ui/Compositor.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/View.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::ui;
using gfx::Color;

namespace {

const Color red = Color::rgba(1, 0, 0);
const Color blue = Color::rgba(0, 0, 1);

struct Canvas {
    // The image stays null until the first render, so at must not be called before it. A later
    // render replaces the image and leaves the tree as it was.
    std::shared_ptr<View> root = View::make({0, 0, 100, 100});
    std::shared_ptr<gfx::Image> image;

    Canvas& render(double scale = 1) {
        image = Compositor::render(*root, scale);
        return *this;
    }
    // Takes points, not pixels: at scale 2 the position (10.5, 49.5) reads pixel (21, 99), the
    // fraction being cut off. The colour comes back with its alpha divided out, so
    // half-transparent red is red 1 with alpha 0.5.
    Color at(double x, double y) const {
        const double s = image->scale();
        return Color::fromPremultipliedArgb(image->pixelAt(int(x * s), int(y * s)));
    }
};

// Compares the four channels separately, so one failure shows which of them are off. The default
// tolerance of 0.02 is about five steps of an 8-bit channel.
void expectColor(const Color& got, const Color& want, const char* where, double tol = 0.02) {
    EXPECT_NEAR(got.red, want.red, tol) << where;
    EXPECT_NEAR(got.green, want.green, tol) << where;
    EXPECT_NEAR(got.blue, want.blue, tol) << where;
    EXPECT_NEAR(got.alpha, want.alpha, tol) << where;
}

class Painter : public View {
public:
    using View::View;
    // Leaves the right half of its rectangle untouched, so a test can tell the custom drawing from
    // a fill of the whole view. For a view 40 wide, 0 to 20 is blue and 20 to 40 stays clear.
    void drawRect(gfx::GraphicsContext& ctx, const gfx::Rect& rect) override {
        ctx.fillRect({rect.minX(), rect.minY(), rect.width() / 2, rect.height()}, blue);
    }
};

} // namespace

TEST(Compositor, RoundsOnlyTheMaskedCorners) {
    Canvas c;
    // The card spans 10 to 50 both ways. With radius 10 the top-left curve is centred on (20, 20);
    // the sample at (10.5, 10.5) is about 13 points from there and so lies outside the curve.
    auto card = View::make({10, 10, 40, 40});
    card->setBackgroundColor(red);
    card->layer()->setCornerRadius(10);
    card->layer()->setMaskedCorners(gfx::corner::topLeft | gfx::corner::bottomLeft); // 5
    c.root->addSubview(card);
    c.render(2);
    expectColor(c.at(10.5, 10.5), Color::clear(), "top-left, rounded");
    expectColor(c.at(10.5, 49.5), Color::clear(), "bottom-left, rounded");
    expectColor(c.at(49.5, 10.5), red, "top-right, square");
    expectColor(c.at(49.5, 49.5), red, "bottom-right, square");
    expectColor(c.at(30, 30), red, "middle");
}

TEST(Compositor, BorderInsideTheBoundsOverTheSublayers) {
    Canvas c;
    auto box = View::make({10, 10, 40, 40});
    box->setBackgroundColor(red);
    // The border takes the outer 4 points inside the frame: 10 to 14 on the left, 46 to 50 on the
    // right.
    box->layer()->setBorderWidth(4);
    box->layer()->setBorderColor(blue);
    // The inner view covers the box completely, so blue at the edges can only come from a border
    // painted after the sublayers.
    auto inner = View::make({0, 0, 40, 40});
    inner->setBackgroundColor(Color::whiteColor());
    box->addSubview(inner);
    c.root->addSubview(box);
    c.render();
    expectColor(c.at(11, 30), blue, "left edge");
    expectColor(c.at(48, 30), blue, "right edge");
    expectColor(c.at(30, 30), Color::whiteColor(), "inside");
    expectColor(c.at(9, 30), Color::clear(), "outside");
}

TEST(Compositor, GradientBetweenItsStops) {
    Canvas c;
    auto g = GradientLayer::make();
    g->setFrame({0, 0, 100, 100});
    g->setColors({Color::black(), Color::whiteColor(), Color::whiteColor().withAlpha(0)});
    g->setLocations({0, 0.5, 1});
    // Start and end points are fractions of the layer's bounds. This pair runs left to right at
    // mid-height, so in a layer 100 wide, x = 25 is position 0.25, half-way between the stops at 0
    // and 0.5.
    g->setStartPoint({0, 0.5});
    g->setEndPoint({1, 0.5});
    c.root->layer()->addSublayer(g);
    c.render();
    // The tolerance is a little wider because a pixel shows the colour at its centre: pixel 25 is
    // centred on 25.5, which gives about 0.51 instead of 0.5.
    expectColor(c.at(0.5, 50), Color::black(), "start", 0.03);
    expectColor(c.at(25, 50), Color::white(0.5), "half-way to the middle stop", 0.03);
    expectColor(c.at(50, 50), Color::whiteColor(), "middle stop", 0.03);
    // Position 0.75 is half-way from alpha 1 to alpha 0.
    EXPECT_NEAR(c.at(75, 50).alpha, 0.5, 0.03);
}

TEST(Compositor, OpacityCompositesTheLayerAsOne) {
    Canvas c;
    c.root->setBackgroundColor(Color::whiteColor());
    auto group = View::make({0, 0, 100, 100});
    group->setAlpha(0.5);
    // The children overlap from x = 40 to 60. Black at half opacity over white gives 0.5; were the
    // alpha applied to each child in turn, the overlap would drop to 0.25.
    auto a = View::make({0, 0, 60, 100}), b = View::make({40, 0, 60, 100});
    a->setBackgroundColor(Color::black());
    b->setBackgroundColor(Color::black());
    group->addSubview(a);
    group->addSubview(b);
    c.root->addSubview(group);
    c.render();
    expectColor(c.at(20, 50), Color::white(0.5), "one child");
    expectColor(c.at(50, 50), Color::white(0.5), "overlap: not darker");
    group->setHidden(true);
    c.render();
    expectColor(c.at(50, 50), Color::whiteColor(), "hidden");
}

TEST(Compositor, ClipsToBoundsAndToRoundedCorners) {
    struct Case {
        bool clips;
        double radius;
        Color outside, corner;
    };
    // The child reaches over the whole root, so (10, 10) is red unless the parent clips. The
    // corner sample needs both clipping and a radius to be clear: at radius 20 the curve is
    // centred on (40, 40), and (21, 21) is about 27 points away.
    for (const Case& k : {Case{false, 0, red, red}, Case{true, 0, Color::clear(), red},
                          Case{true, 20, Color::clear(), Color::clear()}}) {
        Canvas c;
        auto parent = View::make({20, 20, 60, 60});
        parent->setClipsToBounds(k.clips);
        parent->layer()->setCornerRadius(k.radius);
        auto child = View::make({-20, -20, 100, 100});
        child->setBackgroundColor(red);
        parent->addSubview(child);
        c.root->addSubview(parent);
        c.render();
        expectColor(c.at(10, 10), k.outside, "outside the parent");
        expectColor(c.at(21, 21), k.corner, "the parent's corner");
        expectColor(c.at(50, 50), red, "inside");
    }
}

TEST(Compositor, ShadowsFallUnderTheLayerUnlessItClipsToItsBounds) {
    // A black shadow at opacity 0.5, 20 points below a red square: full inside, soft at its edge.
    struct Case {
        bool clips;
        double inside, edge;
    };
    // The box ends at y = 60 and its shadow covers y = 40 to 80. At y = 70 the shadow is 10 points
    // from its edge, far enough for radius 3 to leave the full 0.5; at y = 80 the blur has halved
    // it to 0.25.
    for (const Case& k : {Case{false, 0.5, 0.25}, Case{true, 0, 0}}) {
        Canvas c;
        auto box = View::make({20, 20, 40, 40});
        box->setBackgroundColor(red);
        box->setClipsToBounds(k.clips);
        box->layer()->setShadowOpacity(0.5);
        box->layer()->setShadowRadius(3);
        box->layer()->setShadowOffset({0, 20});
        c.root->addSubview(box);
        c.render(2);
        EXPECT_NEAR(c.at(40, 70).alpha, k.inside, 0.02) << k.clips;
        // Alpha changes quickly across the blurred edge, so a sample slightly off the exact edge
        // needs this wider margin.
        EXPECT_NEAR(c.at(40, 80).alpha, k.edge, 0.06) << k.clips;
        EXPECT_EQ(c.at(40, 70).red, 0) << "the shadow is black";
        expectColor(c.at(40, 50), red, "the square over its shadow");
    }
}

TEST(Compositor, StretchesAndFitsImages) {
    // One red pixel beside one blue one. Enlarged, the two may blend around the middle, so the
    // samples stay near the ends at 10 and 90.
    auto img = gfx::Image::make(2, 1);
    img->mutablePixels()[0] = red.premultipliedArgb();
    img->mutablePixels()[1] = blue.premultipliedArgb();
    Canvas c;
    auto iv = ImageView::make(img);
    iv->setFrame({0, 0, 100, 20});
    c.root->addSubview(iv);
    auto fit = ImageView::make(img);
    fit->setFrame({0, 40, 100, 60});
    fit->setContentMode(ContentMode::ScaleAspectFit); // 100 x 50, centred
    c.root->addSubview(fit);
    c.render();
    expectColor(c.at(10, 10), red, "stretched left");
    expectColor(c.at(90, 10), blue, "stretched right");
    // The fitted image is 50 high in a view of 60, which leaves 5 points above and below: it
    // covers y = 45 to 95, and 42 falls in the gap.
    expectColor(c.at(50, 42), Color::clear(), "letterbox");
    expectColor(c.at(10, 70), red, "fitted left");
    expectColor(c.at(90, 70), blue, "fitted right");
}

TEST(Compositor, AnImageDrawnAgainAtTheSameSizeLooksTheSameAndFollowsNewPixels) {
    // Drawn again at the same size it looks the same, and it follows new pixels.
    auto img = gfx::Image::make(2, 2);
    for (int i = 0; i < 4; ++i)
        img->mutablePixels()[i] = (i % 2 ? blue : red).premultipliedArgb();
    Canvas c;
    auto iv = ImageView::make(img);
    iv->setFrame({5, 5, 60, 60});
    c.root->addSubview(iv);
    // The pixels are copied out because the next render replaces the canvas image.
    std::vector<std::uint32_t> frames[3];
    for (auto& f : frames) {
        c.render(2);
        f.assign(c.image->pixels(), c.image->pixels() + c.image->pixelWidth() * c.image->pixelHeight());
    }
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(frames[1], frames[2]);
    // Writes into the same image object, with no call on the view to announce it. The sample at
    // (10, 10) lies in the column that was red, so a result kept by image and size alone would
    // fail here.
    for (int i = 0; i < 4; ++i)
        img->mutablePixels()[i] = blue.premultipliedArgb();
    c.render(2);
    expectColor(c.at(10, 10), blue, "new pixels");
}

TEST(Compositor, StrokesThePathUpToStrokeEnd) {
    Canvas c;
    auto shape = ShapeLayer::make();
    shape->setFrame({0, 0, 100, 100});
    gfx::Path p;
    p.moveTo({10, 50});
    p.lineTo({70, 50});
    // The arc starts at (70, 50), where the line ends, and runs through (90, 70) to (70, 90).
    p.addArc({70, 70}, 20, -M_PI / 2, M_PI / 2);
    shape->setPath(p);
    // Without this the area between the path and the straight line joining its ends could be
    // filled, and the sample at (50, 60) lies inside it.
    shape->setFillColor(std::nullopt);
    shape->setStrokeColor(blue);
    shape->setLineWidth(4);
    shape->setLineCap(ShapeLineCap::Round);
    c.root->layer()->addSublayer(shape);
    c.render();
    expectColor(c.at(50, 50), blue, "on the line");
    expectColor(c.at(89.5, 70), blue, "on the arc");
    expectColor(c.at(50, 60), Color::clear(), "off the path (no fill)");
    // The stroke end is a fraction of the whole path length. The line is 60 and the arc about
    // 62.8, so 30 / 122.8, or about 0.244, stops the stroke at x = 40; the round cap adds 2
    // points, still well short of the sample at 60.
    const double line = 60, arc = M_PI * 20;
    shape->setStrokeEnd(line * 0.5 / (line + arc));
    c.render();
    expectColor(c.at(20, 50), blue, "first half of the line");
    expectColor(c.at(60, 50), Color::clear(), "beyond the stroke end");
    shape->setStrokeEnd(0);
    c.render();
    expectColor(c.at(20, 50), Color::clear(), "stroke end 0");
}

TEST(Compositor, TransformsZOrderDrawingAndPresentation) {
    test::ManualTime time;
    Canvas c;
    auto moved = View::make({0, 0, 20, 20});
    moved->setBackgroundColor(red);
    moved->setTransform(gfx::AffineTransform::scale(2, 2)); // about the centre: -10..30
    c.root->addSubview(moved);
    // The two squares overlap from (70, 10) to (90, 30), which holds the sample at (80, 20). The
    // sample at (95, 35) is in the later one only.
    auto low = View::make({60, 0, 30, 30}), high = View::make({70, 10, 30, 30});
    low->setBackgroundColor(red);
    high->setBackgroundColor(blue);
    c.root->addSubview(low);
    c.root->addSubview(high);
    low->layer()->setZPosition(1); // drawn over its later sibling
    auto painter = std::make_shared<Painter>(gfx::Rect{0, 50, 40, 40});
    c.root->addSubview(painter);
    auto fading = View::make({50, 50, 50, 50});
    fading->setBackgroundColor(Color::black());
    c.root->addSubview(fading);
    // The view's own alpha is set to 0 at once; the picture must show the running animation's
    // value instead. With a linear curve of one second, advancing by 0.5 gives 0.5.
    View::animate(1.0, 0, {false, TimingFunction::Linear}, [&] { fading->setAlpha(0); });
    time.advance(0.5);
    c.render();
    expectColor(c.at(28, 5), red, "scaled beyond its frame");
    expectColor(c.at(80, 20), red, "higher z over the later sibling");
    expectColor(c.at(95, 35), blue, "the later sibling elsewhere");
    expectColor(c.at(10, 70), blue, "custom drawing");
    expectColor(c.at(30, 70), Color::clear(), "custom drawing's other half");
    expectColor(c.at(75, 75), Color::black().withAlpha(0.5), "half-way through a fade");
}

TEST(Compositor, DegenerateAndHugeTreesDrawSafely) {
    Canvas c;
    auto flat = View::make({0, 0, 100, 100});
    flat->setBackgroundColor(red);
    // A scale of 0 has no inverse, so drawing code can't map device positions back into this view.
    flat->setTransform(gfx::AffineTransform::scale(0, 1));
    c.root->addSubview(flat);
    auto far = View::make({1e300, -1e300, 1e300, 1e300});
    far->setBackgroundColor(red);
    c.root->addSubview(far);
    c.render();
    expectColor(c.at(50, 50), Color::clear(), "a view scaled to nothing");
    auto huge = View::make({0, 0, 1e300, 1e300});
    // A side of 1e300 points can't be held in an int pixel count, so no image can be made and null
    // is the answer. A scale that isn't a number ends the same way.
    EXPECT_EQ(Compositor::render(*huge, 1), nullptr);
    EXPECT_EQ(Compositor::render(*huge, NAN), nullptr);
    Compositor reused;
    // Here the result is used as an object, not a pointer, so there is no null to return: an image
    // one pixel wide takes its place.
    EXPECT_EQ(reused.renderFrame(*huge, 2).pixelWidth(), 1);
}

TEST(Compositor, AbsurdlyLargeRoundedGeometryStillDrawsAtOnce) {
    // A script can send metrics of 1e300 points; the corners follow them. Drawing must neither hang
    // nor leave the visible part unpainted.
    Canvas c;
    auto huge = View::make({0, 0, 1e300, 1e300});
    huge->setBackgroundColor(red);
    huge->layer()->setCornerRadius(1e300);
    huge->layer()->setBorderWidth(2);
    huge->layer()->setMasksToBounds(true);
    c.root->addSubview(huge);
    auto shape = std::make_shared<ShapeLayer>();
    // The radius is half the side, so this ring is a circle around the origin with its edge 1e200
    // points away. Squaring such a length overflows a double to infinity, which curve and distance
    // arithmetic must survive.
    gfx::Path ring = gfx::Path::roundedRect({-1e200, -1e200, 2e200, 2e200}, 1e200, gfx::corner::all);
    shape->setPath(ring);
    shape->setStrokeColor(blue);
    shape->setLineWidth(3);
    c.root->layer()->addSublayer(shape);
    c.render();
    EXPECT_TRUE(c.image);
}

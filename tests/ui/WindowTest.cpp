/*
 * Builds one sample stage and checks it four ways: as rendered pixels, as a described view tree,
 * as a headless window that composites on request, and as frames handed to a back end. The tests
 * reach views by their index in subviews(), so the order in which sampleWindow adds them is part
 * of what they rely on. The tests of presented frames move a manual clock and then count the
 * frames or compare the changed rectangles. Positions are in points, while snapshots and changed
 * rectangles are in pixels, two to a point under ScreenScope.
 */
#include "platform/ui/Window.h"
#include "platform/core/Value.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SdlBackend.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/ViewTreeDescription.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vorn;
using namespace vorn::ui;
using gfx::Color;

namespace {

const Color orange = Color::rgba(1, 0.478, 0.102);

// A small stage: a poster card with square right corners, a panel with a shade and a title, a row
// heading leaning right, a strip of posters and the countdown ring.
std::shared_ptr<Window> sampleWindow() {
    // Subview order: poster 0, panel 1, ring 2, heading 3, bar 4, strip 5 to 8. A view added in
    // between shifts the indices the tests use.
    auto w = Window::make();
    w->setBackgroundColor(Color::white(0.043));

    // 2 x 3 pixels in a 100 x 150 frame keep their proportions, so each pixel stretches over about
    // 50 x 50 points. Only the first and the last are given a colour here.
    auto poster = ImageView::make(gfx::Image::make(2, 3));
    poster->image()->mutablePixels()[0] = Color::rgba(0.2, 0.3, 0.8).premultipliedArgb();
    poster->image()->mutablePixels()[5] = Color::rgba(0.9, 0.8, 0.2).premultipliedArgb();
    poster->image()->setSource("poster.png");
    poster->setFrame({2, 29, 100, 150});
    poster->setClipsToBounds(true);
    poster->layer()->setCornerRadius(12);
    poster->layer()->setMaskedCorners(gfx::corner::topLeft | gfx::corner::bottomLeft);
    poster->setTag(42);
    w->addSubview(poster);

    // Starts at x 102, where the poster ends (2 + 100), so the poster's square right corners meet
    // it without a gap.
    auto panel = View::make({102, 29, 300, 150});
    panel->setBackgroundColor(Color::rgba(0.15, 0.2, 0.3));
    panel->setClipsToBounds(true);
    auto shade = GradientLayer::make();
    shade->setFrame({0, 0, 300, 150});
    shade->setColors({Color::black().withAlpha(0.72), Color::black().withAlpha(0)});
    // Start and end points are fractions of the layer's size: the shade runs level from alpha 0.72
    // at the left edge to 0 at the right.
    shade->setStartPoint({0, 0.5});
    shade->setEndPoint({1, 0.5});
    panel->layer()->addSublayer(shade);
    auto title = Label::make({16, 16, 268, 40});
    title->setText("The Long Voyage Home");
    title->setFont(gfx::Font::system(24, gfx::FontWeight::Heavy));
    title->setTextColor(Color::whiteColor());
    panel->addSubview(title);
    auto chip = Label::make({16, 110, 90, 24});
    chip->setText("NEW");
    chip->setTextAlignment(gfx::TextAlignment::Center);
    chip->setFont(gfx::Font::system(12, gfx::FontWeight::Heavy).withItalic());
    chip->setTextColor(Color::black());
    chip->setBackgroundColor(Color::rgba(0.96, 0.77, 0.09));
    chip->layer()->setCornerRadius(5);
    chip->setClipsToBounds(true);
    panel->addSubview(chip);
    w->addSubview(panel);

    // One point larger than the card on each side: the card spans x 2 to 402 and y 29 to 179, the
    // ring 1 to 403 and 28 to 180. The z position keeps it above siblings added later.
    auto ring = View::make({1, 28, 402, 152});
    ring->layer()->setBorderWidth(1);
    ring->layer()->setBorderColor(Color::whiteColor().withAlpha(0.3));
    ring->layer()->setCornerRadius(7);
    ring->layer()->setZPosition(10);
    auto progress = ShapeLayer::make();
    progress->setFrame(ring->bounds());
    // Half a point in puts the path on the middle of the 1 point border, and the radius shrinks
    // with it, 7 - 0.5 = 6.5. The path is 402 - 1 = 401 wide, which the tree test checks.
    progress->setPath(gfx::Path::roundedRect(ring->bounds().insetBy(0.5, 0.5), 6.5));
    progress->setFillColor(Color::clear());
    progress->setStrokeColor(orange);
    progress->setLineWidth(3);
    progress->setLineCap(ShapeLineCap::Round);
    progress->setStrokeEnd(0.4);
    ring->layer()->addSublayer(progress);
    w->addSubview(ring);

    auto heading = Label::make();
    heading->setText("CONTINUE WATCHING");
    heading->setFont(gfx::Font::system(18, gfx::FontWeight::Bold));
    heading->setTextColor(Color::whiteColor());
    // The width is measured because it depends on the font; the centre is then derived from it so
    // that the unslanted left edge stays at x 2.
    const double nameW = heading->sizeThatFits({480, 22.5}).width;
    heading->setBounds({0, 0, nameW + 4, 22.5});
    heading->setCenter({2 + (nameW + 4) / 2, 198});
    // x moves by -0.22 times y, and y grows downwards, so the top edge, 11.25 above the centre,
    // shifts about 2.5 points right and the bottom as far left.
    heading->setTransform({1, 0, -0.22, 1, 0, 0});
    heading->layer()->setShadowOpacity(0.9);
    heading->layer()->setShadowRadius(3);
    heading->layer()->setShadowOffset({0, 1});
    w->addSubview(heading);
    // Begins where the heading's bounds end: 198 + 22.5 / 2 = 209.25.
    auto bar = View::make({2, 209.25, 40, 4});
    bar->setBackgroundColor(orange);
    bar->layer()->setCornerRadius(2);
    w->addSubview(bar);
    for (int i = 0; i < 4; ++i) {
        auto p = View::make({2 + 70.0 * i, 220, 60, 45});
        p->setBackgroundColor(Color::rgba(0.3 + 0.15 * i, 0.25, 0.4));
        p->layer()->setCornerRadius(6);
        p->setAlpha(i == 0 ? 1 : 0.6);
        w->addSubview(p);
    }
    return w;
}

// Takes points and truncates to a pixel: (2.5, 29.5) at scale 2 reads pixel (5, 59).
Color at(const gfx::Image& img, double x, double y) {
    return Color::fromPremultipliedArgb(img.pixelAt(int(x * img.scale()), int(y * img.scale())));
}

struct ScreenScope {
    ScreenScope() { Screen::main().configure({480, 270}, 2, 60); }
    ~ScreenScope() { Screen::main().configure({1920, 1080}, 1, 60); }
};

} // namespace

TEST(Window, RendersASmallStageToPng) {
    ScreenScope screen;
    test::TempDir dir;
    auto w = sampleWindow();
    w->makeKeyAndVisible();
    // A non-empty path in this variable sends the PNG there instead of to the temporary directory.
    const char* keep = std::getenv("VORN_UI_SNAPSHOT");
    const std::string path = keep && *keep ? std::string(keep) : dir.file("stage.png");
    ASSERT_TRUE(w->writeSnapshot(path));
    auto png = gfx::Image::fromFile(path);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->pixelWidth(), 960);
    EXPECT_EQ(png->pixelHeight(), 540);
    auto img = w->snapshot();
    EXPECT_EQ(img->pixelAt(500, 300), png->pixelAt(500, 300));
    const Color bg = at(*img, 470, 5);
    EXPECT_NEAR(bg.red, 0.043, 0.01);
    // The corner's arc is centred on (14, 41), about 16 points from here and so beyond its radius
    // of 12: the image's blue of 0.8 must not show.
    EXPECT_LT(at(*img, 2.5, 29.5).blue, 0.1);          // the poster's rounded top-left corner
    EXPECT_GT(at(*img, 10, 35).blue, 0.7);             // the poster's image, stretched
    EXPECT_GT(at(*img, 395, 60).blue, 0.25);           // the panel, clear of its shade
    // Two points into the panel the shade's alpha is still about 0.715, which leaves 0.3 x 0.285,
    // or about 0.09, of the panel's blue.
    EXPECT_LT(at(*img, 104, 100).blue, 0.15);          // the shade at the panel's left edge
    EXPECT_NEAR(at(*img, 130, 150).green, 0.77, 0.05); // the gold chip's background
    EXPECT_NEAR(at(*img, 100, 28.5).red, 1, 0.05);     // the countdown stroke along the top
    // The path is about 1093 points long, so 0.4 of it is about 437. Here only the border's white
    // at 0.3 lies over the background, a red of about 0.33.
    EXPECT_LT(at(*img, 200, 179.5).red, 0.6);          // beyond its stroke end
    EXPECT_NEAR(at(*img, 10, 211).green, 0.478, 0.05); // the accent bar
    EXPECT_NEAR(at(*img, 160, 240).red, 0.6 * 0.6 + 0.4 * 0.043, 0.03); // a strip poster at alpha 0.6
}

TEST(Window, DescribesTheViewTree) {
    ScreenScope screen;
    auto w = sampleWindow();
    const core::Value tree = describeViewTree(*w);
    EXPECT_EQ(*tree.get("class")->asString(), "Window");
    const auto& subs = *tree.get("subviews")->asArray();
    ASSERT_EQ(subs.size(), 9u);
    const core::Value& poster = subs[0];
    EXPECT_EQ(*poster.get("class")->asString(), "ImageView");
    EXPECT_EQ(poster.get("tag")->asNumber(), 42);
    EXPECT_EQ(poster.get("frame")->get("height")->asNumber(), 150);
    EXPECT_EQ(poster.get("layer")->get("cornerRadius")->asNumber(), 12);
    // The two left corners together read back as the bit mask 5.
    EXPECT_EQ(poster.get("layer")->get("maskedCorners")->asNumber(), 5);
    EXPECT_EQ(*poster.get("image")->get("source")->asString(), "poster.png");
    EXPECT_EQ(poster.get("image")->get("size")->get("width")->asNumber(), 2);
    const core::Value& panel = subs[1];
    const core::Value& shade = (*panel.get("layer")->get("sublayers")->asArray())[0];
    EXPECT_EQ(*shade.get("kind")->asString(), "gradient");
    EXPECT_EQ(shade.get("colors")->asArray()->size(), 2u);
    EXPECT_EQ(shade.get("endPoint")->get("x")->asNumber(), 1);
    const core::Value& title = (*panel.get("subviews")->asArray())[0];
    EXPECT_EQ(*title.get("text")->asString(), "The Long Voyage Home");
    EXPECT_EQ(title.get("font")->get("weight")->asNumber(), 800);
    EXPECT_EQ(*title.get("font")->get("family")->asString(), gfx::systemFontFamily());
    const core::Value& ring = subs[2];
    EXPECT_EQ(ring.get("layer")->get("zPosition")->asNumber(), 10);
    const core::Value& shape = (*ring.get("layer")->get("sublayers")->asArray())[0];
    EXPECT_EQ(*shape.get("kind")->asString(), "shape");
    EXPECT_NEAR(*shape.get("strokeEnd")->asNumber(), 0.4, 1e-6);
    EXPECT_NEAR(*shape.get("pathBounds")->get("width")->asNumber(), 401, 1e-6);
    const core::Value& heading = subs[3];
    EXPECT_NEAR(*heading.get("transform")->get("c")->asNumber(), -0.22, 1e-12);
    EXPECT_EQ(heading.get("center")->get("y")->asNumber(), 198);
    // Checks that the JSON parses again, not that the result equals the tree.
    EXPECT_TRUE(core::Value::fromJson(tree.toJson()));
}

TEST(Window, HeadlessWindowsCompositeOnlyWhenAsked) {
    test::ManualTime time;
    auto w = sampleWindow();
    w->makeKeyAndVisible();
    time.advance(1);
    // No back end is set, so a second of manual time composites nothing; the snapshot below still
    // renders on request.
    EXPECT_EQ(w->compositedFrames(), 0u);
    EXPECT_TRUE(w->snapshot());
}

namespace {

// A back end that presents frames to nobody and keeps what it was told changed.
class Recorder : public WindowBackend {
public:
    // Belongs to the test, since the window takes ownership of the recorder. The vector must
    // outlive the window and is therefore declared before it.
    std::vector<std::vector<gfx::Rect>>* frames;
    explicit Recorder(std::vector<std::vector<gfx::Rect>>* f) : frames(f) {}
    bool presentsFrames() const override { return true; }
    void present(const gfx::Image&, const std::vector<gfx::Rect>& changed) override {
        frames->push_back(changed);
    }
};

} // namespace

TEST(Window, PresentsWhatChangedAndNothingWhileNothingMoves) {
    ScreenScope screen;
    test::ManualTime time;
    std::vector<std::vector<gfx::Rect>> frames;
    auto w = sampleWindow();
    w->setBackend(std::make_unique<Recorder>(&frames));
    w->makeKeyAndVisible();
    time.advance(0.1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], std::vector<gfx::Rect>{gfx::Rect(0, 0, 960, 540)}) << "the first frame is whole";

    // The bar (2, 209.25, 40 x 4 points at scale 2): its pixels and one more round them.
    w->subviews()[4]->setBackgroundColor(Color::rgba(0, 1, 0));
    time.advance(0.1);
    ASSERT_EQ(frames.size(), 2u);
    // Left 4 - 1 = 3, width 80 + 2 = 82. Vertically 418.5 to 426.5 rounds outwards to 418 to 427,
    // and the extra pixel on each side makes 417 to 428, a height of 11.
    EXPECT_EQ(frames[1], std::vector<gfx::Rect>{gfx::Rect(3, 417, 82, 11)});

    // An animation that has not begun yet moves nothing: nothing is presented.
    View::animate(0.5, 1.0, {}, [&] { w->subviews()[4]->setAlpha(0.5); });
    // Half of the one second delay has passed here. The next step reaches 1.25, a quarter second
    // into the animation, which is about 15 refreshes at 60 Hz.
    time.advance(0.5);
    EXPECT_EQ(frames.size(), 2u);
    time.advance(0.75);
    EXPECT_GT(frames.size(), 10u);
}

TEST(Window, SdlWindowPresentsChangedFramesAtTheScreenRate) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no $DISPLAY";
    ScreenScope screen;
    test::ManualTime time;
    auto backend = SdlBackend::make("test");
    ASSERT_TRUE(backend) << "SDL could not open a window on $DISPLAY";
    // Kept because the window takes over the back end below; it is valid only while the window
    // holds that back end.
    SdlBackend* sdl = backend.get();
    auto w = sampleWindow();
    w->setBackend(std::move(backend));
    w->makeKeyAndVisible();
    time.advance(0.1);
    EXPECT_EQ(sdl->presentedFrames(), 1); // nothing changed after the first frame
    w->subviews()[0]->setAlpha(0.5);
    time.advance(0.1);
    EXPECT_EQ(sdl->presentedFrames(), 2);
    View::animate(0.5, [&] { w->subviews()[0]->setAlpha(1); });
    time.advance(0.5);
    // One frame per refresh while it animates: 30 at 60 Hz, give or take the edges.
    EXPECT_GE(sdl->presentedFrames(), 2 + 28);
    // The 2 is the frames counted before the animation began.
    EXPECT_LE(sdl->presentedFrames(), 2 + 32);
}

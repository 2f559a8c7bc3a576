/*
 * Checks that a Compositor kept from frame to frame, repainting only what changed, gives the same
 * pixels as a full render of the same tree. The tests change a tree, advance a manual clock, call
 * renderFrame on the kept compositor and compare its image with one from the static render, which
 * starts afresh. Counters on the compositor then show how much was repainted, how many pictures
 * were painted again and how much is kept. The last test also records which threads run the
 * drawing code of custom views and layers.
 */
#include "platform/gfx/GraphicsContext.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/View.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>

using namespace vorn;
using namespace vorn::ui;
using gfx::Color;

namespace {

std::shared_ptr<gfx::Image> picture(int w, int h, std::uint32_t seed) {
    auto img = gfx::Image::make(w, h);
    // The product wraps at 32 bits and the shift leaves its top 24 bits as colour under an opaque
    // alpha. Equal seeds give equal pictures, and neighbouring pixels differ, so an image drawn
    // slightly out of place shows up in a comparison.
    for (int i = 0; i < w * h; ++i)
        img->mutablePixels()[i] = 0xff000000u | ((static_cast<std::uint32_t>(i) + seed) * 2654435761u >> 8);
    return img;
}

// A view that draws an image scaled over its bounds, as the video surface does, and counts its draws.
class Screenful : public View {
public:
    using View::View;
    // A plain field: replacing it tells the view nothing, so setNeedsDisplay must follow.
    std::shared_ptr<gfx::Image> frame = picture(32, 18, 1);
    int draws = 0;
    void drawRect(gfx::GraphicsContext& ctx, const gfx::Rect&) override {
        ++draws;
        // Scales to the bounds, not to the rectangle passed in, so the picture's size doesn't
        // depend on which part is being drawn.
        ctx.drawImage(*frame, bounds());
    }
};

// A small screen of the app's kinds of views: backdrop and vignette, a clipped row of rounded posters,
// a panel with a shade and text, a slanted heading with a shadow, a video with subtitles-like text
// over it, a countdown ring and a bordered pill.
struct Scene {
    std::shared_ptr<View> root = View::make({0, 0, 320, 180});
    std::shared_ptr<ImageView> backdrop = ImageView::make(picture(40, 24, 7));
    std::shared_ptr<GradientLayer> vignette = GradientLayer::make();
    std::shared_ptr<View> row = View::make({10, 100, 300, 70});
    std::vector<std::shared_ptr<ImageView>> posters;
    std::shared_ptr<View> panel = View::make({150, 10, 120, 70});
    std::shared_ptr<Label> title = Label::make({8, 6, 104, 20});
    std::shared_ptr<Label> heading = Label::make({12, 84, 120, 14});
    std::shared_ptr<Screenful> video = std::make_shared<Screenful>(gfx::Rect{20, 10, 96, 54});
    std::shared_ptr<Label> subtitle = Label::make({20, 50, 96, 12});
    std::shared_ptr<ShapeLayer> ring = ShapeLayer::make();
    std::shared_ptr<View> pill = View::make({280, 84, 30, 12});

    // The order of the calls that add views and layers is the stacking order, as no z positions
    // are set. The translucent pieces depend on what lies below them, so moving an add changes the
    // picture.
    Scene() {
        root->setBackgroundColor(Color::white(0.05));
        backdrop->setFrame(root->bounds());
        backdrop->setContentMode(ContentMode::ScaleAspectFill);
        backdrop->setClipsToBounds(true);
        root->addSubview(backdrop);
        vignette->setFrame(root->bounds());
        vignette->setColors({Color::black().withAlpha(0.7), Color::black().withAlpha(0.2), Color::black()});
        vignette->setLocations({0, 0.4, 1});
        root->layer()->addSublayer(vignette);

        row->setClipsToBounds(true);
        root->addSubview(row);
        for (int i = 0; i < 7; ++i) {
            auto p = ImageView::make(picture(24, 36, 100 + i));
            // Posters are 40 wide and start 46 apart. The seventh spans 280 to 320 in a row 300
            // wide, so the row's clip cuts it in half.
            p->setFrame({4 + 46.0 * i, 4, 40, 60});
            p->setContentMode(ContentMode::ScaleAspectFill);
            p->setClipsToBounds(true);
            p->layer()->setCornerRadius(5);
            row->addSubview(p);
            posters.push_back(p);
        }

        panel->setBackgroundColor(Color::rgba(0.15, 0.2, 0.3));
        panel->setClipsToBounds(true);
        panel->layer()->setCornerRadius(6);
        // Only the right-hand corners are rounded, and the shade added below has to follow the
        // same clip.
        panel->layer()->setMaskedCorners(gfx::corner::topRight | gfx::corner::bottomRight);
        auto shade = GradientLayer::make();
        shade->setFrame(panel->bounds());
        shade->setColors({Color::black().withAlpha(0.72), Color::clear()});
        shade->setStartPoint({0, 0.5});
        shade->setEndPoint({1, 0.5});
        panel->layer()->addSublayer(shade);
        title->setText("Northbound");
        title->setFont(gfx::Font::system(15, gfx::FontWeight::Heavy));
        title->setTextColor(Color::whiteColor());
        panel->addSubview(title);
        root->addSubview(panel);

        heading->setText("CONTINUE WATCHING");
        heading->setFont(gfx::Font::system(10, gfx::FontWeight::Bold));
        heading->setTextColor(Color::whiteColor());
        // Shifts x by -0.22 for each point of y. Over a height of 14 that leans the text about 1.5
        // points to each side of its frame, and the shadow reaches further still, so repainting
        // the frame alone would leave traces behind.
        heading->setTransform({1, 0, -0.22, 1, 0, 0});
        heading->layer()->setShadowOpacity(0.9);
        heading->layer()->setShadowRadius(2);
        heading->layer()->setShadowOffset({0, 1});
        root->addSubview(heading);

        video->setBackgroundColor(Color::black());
        video->layer()->setCornerRadius(4);
        video->setClipsToBounds(true);
        root->addSubview(video);
        subtitle->setTextColor(Color::rgba(1, 0.9, 0.2));
        subtitle->setFont(gfx::Font::system(9, gfx::FontWeight::Semibold));
        subtitle->setTextAlignment(gfx::TextAlignment::Center);
        root->addSubview(subtitle);

        // Lies 2 points outside the panel on all sides. The path is inset by 0.5 and stroked 2
        // wide, so the line covers -0.5 to 1.5 and reaches half a point beyond the layer's own
        // frame.
        ring->setFrame({148, 8, 124, 74});
        ring->setPath(gfx::Path::roundedRect({0.5, 0.5, 123, 73}, 6.5));
        ring->setFillColor(std::nullopt);
        ring->setStrokeColor(Color::rgba(1, 0.48, 0.1));
        ring->setLineWidth(2);
        // Nothing of the ring shows until a test raises this.
        ring->setStrokeEnd(0);
        root->layer()->addSublayer(ring);

        // Mostly transparent, so a repaint of the pill has to restore what is under it first.
        pill->setBackgroundColor(Color::whiteColor().withAlpha(0.2));
        pill->layer()->setBorderWidth(1);
        pill->layer()->setBorderColor(Color::whiteColor().withAlpha(0.4));
        pill->layer()->setCornerRadius(6);
        root->addSubview(pill);
    }
};

AnimationOptions linear() {
    AnimationOptions o;
    o.curve = TimingFunction::Linear;
    return o;
}

// Pixels where two images differ, and the first of them.
struct Difference {
    // Stays 0 for equal images; -1 means the sizes differ and no pixel was compared. Both outcomes
    // of a mismatch fail a check against 0.
    int count = 0;
    int x = -1, y = -1;
};
Difference compare(const gfx::Image& a, const gfx::Image& b) {
    Difference d;
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return {-1};
    // The counter is raised only where pixels differ, so the position is stored once, for the
    // first difference from the top, row by row.
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            if (a.pixelAt(x, y) != b.pixelAt(x, y) && d.count++ == 0) d.x = x, d.y = y;
    return d;
}

// The threads that drew, as drawing code notes them.
struct Threads {
    // Guards the list, as drawing may happen on several threads at once.
    std::mutex m;
    std::vector<std::thread::id> seen;
    void note() {
        std::lock_guard<std::mutex> lock(m);
        seen.push_back(std::this_thread::get_id());
    }
};

// Overlapping rectangles are counted twice, so the sum may exceed the area really covered but is
// never below it.
double area(const std::vector<gfx::Rect>& rects) {
    double sum = 0;
    for (const auto& r : rects)
        sum += r.width() * r.height();
    return sum;
}

} // namespace

TEST(Repaint, WhatChangedRepaintedMatchesAFullRepaintOverAnAnimatedSequence) {
    // At scale 3 the larger repaints are shared among threads in bands.
    for (double scale : {1.0, 1.5, 3.0}) {
        test::ManualTime time;
        Scene s;
        // Lives through the whole sequence, so an error in one frame's repaint stays in its image
        // and is found by the comparison.
        Compositor frames;
        // Draws the scene once before anything moves. Later frames then have a complete picture to
        // repaint parts of, and the ring has been shown before its stroke end changes.
        frames.renderFrame(*s.root, scale);
        // Posters slide by whole and by fractions of a point, the backdrop crossfades, the ring runs,
        // text and video change, views come and go, mostly one at a time.
        View::animate(0.4, 0, linear(), [&] {
            // 23 points in 0.4 seconds is 12 frames of about 1.92 points each, so the posters stop
            // at fractions of a pixel on the way.
            for (auto& p : s.posters)
                p->setCenter({p->center().x - 23, p->center().y});
        });
        std::shared_ptr<View> badge;
        int partial = 0;
        for (int step = 1; step <= 45; ++step) {
            if (step % 3 == 0) {
                s.video->frame = picture(32, 18, static_cast<std::uint32_t>(step));
                s.video->setNeedsDisplay();
            }
            if (step == 4) s.ring->setStrokeEnd(0.6); // shown from the first frame on: animates
            if (step == 6) s.subtitle->setText("Nobody waits for the late ones.");
            if (step == 9) {
                badge = View::make({100, 14, 40, 12});
                badge->setBackgroundColor(Color::black().withAlpha(0.6));
                badge->layer()->setBorderWidth(1);
                badge->layer()->setBorderColor(Color::rgba(1, 0.48, 0.1));
                s.video->addSubview(badge);
            }
            if (step == 14) s.title->setText("Ember Coast");
            // Lasts nine frames, so the heading, pill, badge and subtitle change while the panel
            // is still fading.
            if (step == 16) View::animate(0.3, 0, linear(), [&] { s.panel->setAlpha(0.4); });
            if (step == 18) s.heading->setCenter({s.heading->center().x + 0.5, s.heading->center().y + 1});
            if (step == 20) s.pill->setHidden(true);
            // The area the view leaves has to be painted again from what was below it, the same as
            // when the pill is hidden.
            if (step == 22) badge->removeFromSuperview();
            if (step == 24) s.subtitle->setText("");
            if (step == 26) s.pill->setHidden(false);
            if (step == 28) View::animate(0.2, 0, linear(), [&] { s.backdrop->setAlpha(0.3); });
            if (step == 36) s.vignette->setColors({Color::black().withAlpha(0.5), Color::black()});
            if (step == 38) s.title->setFrame({8, 6, 80, 24});
            if (step == 40) s.video->setFrame({24, 12, 96, 54});
            if (step == 42) s.posters[3]->setCenter({s.posters[3]->center().x + 7, s.posters[3]->center().y});
            time.advance(1.0 / 30);
            // Both renders happen without moving the clock in between, so they see the same values
            // of the running animations.
            const gfx::Image& damaged = frames.renderFrame(*s.root, scale);
            auto full = Compositor::render(*s.root, scale);
            const Difference d = compare(damaged, *full);
            // Stops at the first wrong frame, since the frames after it are built on the same
            // image and would only repeat the error.
            ASSERT_EQ(d.count, 0) << "scale " << scale << ", step " << step << ": first at " << d.x << ", "
                                  << d.y;
            const double whole = double(damaged.pixelWidth()) * damaged.pixelHeight();
            if (area(frames.repainted()) < whole / 2) ++partial;
        }
        // Not all 45 frames can count as partial: the backdrop's fade, six frames long, and the
        // vignette's new colours each change the whole screen.
        EXPECT_GE(partial, 25) << "most frames repaint a part of the screen";
    }
}

TEST(Repaint, OnlyWhatChangedIsRepaintedAndUnchangedPicturesAreKept) {
    test::ManualTime time;
    Scene s;
    Compositor frames;
    frames.renderFrame(*s.root, 2);
    // The scene's 320 x 180 points at scale 2.
    const double screen = 640.0 * 360;
    EXPECT_EQ(area(frames.repainted()), screen) << "the first frame is whole";
    // Compared again at the end: the changes below replace or reuse surfaces, so their number must
    // neither grow nor shrink.
    const auto kept = frames.keptSurfaces();
    EXPECT_GT(kept, 10u);

    struct Case {
        const char* what;
        std::function<void()> change;
        double most;  // largest repainted area, in device pixels
        int pictures; // pictures painted again
    };
    // The limits are frame sizes at scale 2 with one pixel of margin on each side: for the video,
    // 194 x 110 = 21340 pixels. A count of 0 pictures means the kept ones were only put together
    // differently, as when the panel's alpha changes.
    const Case cases[] = {
        {"nothing", [] {}, 0, 0},
        {"a new video frame", [&] { s.video->setNeedsDisplay(); }, (96 * 2 + 2) * (54 * 2 + 2), 1},
        {"subtitle text", [&] { s.subtitle->setText("Hello"); }, (96 * 2 + 2) * (12 * 2 + 2), 1},
        {"a poster moved by whole points",
         [&] {
             // 3 points are 6 whole pixels at scale 2, so the kept picture can be used as it is.
             // The y of 34 is the centre the poster already has, which makes the move purely
             // horizontal.
             s.posters[2]->setCenter({s.posters[2]->center().x + 3, 34});
         },
         2 * (86 * 2 + 2) * (62 * 2 + 2), 0},
        {"a poster moved by a quarter point",
         [&] {
             // A quarter of a point is half a pixel at scale 2. The picture no longer lines up
             // with the pixel grid and has to be painted again.
             s.posters[2]->setCenter({s.posters[2]->center().x + 0.25, 34});
         },
         2 * (86 * 2 + 2) * (62 * 2 + 2), 1},
        {"the pill's border", [&] { s.pill->layer()->setBorderColor(Color::rgba(1, 0, 0)); },
         (30 * 2 + 2) * (12 * 2 + 2), 1},
        {"the panel fading", [&] { s.panel->setAlpha(0.5); }, (120 * 2 + 2) * (70 * 2 + 2), 0},
        {"the title resized",
         [&] {
             // The label shrinks from 104 to 90 points, yet the limit uses the old width, because
             // the strip it gives up must be repainted too.
             s.title->setFrame({8, 6, 90, 20});
         },
         (104 * 2 + 2) * (20 * 2 + 2), 1},
    };
    // The cases run in order on one scene, and each starts from what the ones before it left.
    for (const Case& c : cases) {
        // The compositor's count runs on from frame to frame, so a case is judged by the
        // difference.
        const auto painted = frames.picturesPainted();
        c.change();
        time.advance(0);
        frames.renderFrame(*s.root, 2);
        EXPECT_LE(area(frames.repainted()), c.most) << c.what;
        // A change must repaint something. The first case is exempt: it changes nothing and may
        // repaint nothing.
        if (c.most > 0) {
            EXPECT_GT(area(frames.repainted()), 0) << c.what;
        }
        EXPECT_EQ(frames.picturesPainted() - painted, static_cast<unsigned long long>(c.pictures)) << c.what;
    }
    EXPECT_EQ(frames.keptSurfaces(), kept);
}

TEST(Repaint, PicturesBeyondWhatIsKeptArePaintedTheSameWay) {
    // Ten full-size shades over each other are more than six screens of surfaces: the last ones are
    // painted each time they are needed, and the frames still match a full repaint.
    test::ManualTime time;
    auto root = View::make({0, 0, 160, 90});
    root->setBackgroundColor(Color::black());
    std::vector<std::shared_ptr<GradientLayer>> shades;
    // One shade takes 320 x 180 x 4 = 230400 bytes at scale 2, so ten need 2304000 while six
    // screens are 1382400. The low alpha lets every shade show through, so one left out or drawn
    // stale would alter the result.
    for (int i = 0; i < 10; ++i) {
        auto g = GradientLayer::make();
        g->setFrame(root->bounds());
        g->setColors({Color::rgba(0.1 * i, 0.5, 1 - 0.1 * i, 0.2), Color::clear()});
        root->layer()->addSublayer(g);
        shades.push_back(g);
    }
    auto label = Label::make({10, 10, 100, 20});
    label->setText("Over the shades");
    label->setTextColor(Color::whiteColor());
    root->addSubview(label);
    Compositor frames;
    for (int step = 0; step < 6; ++step) {
        // Moving the label uncovers a part where all ten shades are needed again, kept or not.
        if (step == 2) label->setCenter({label->center().x + 3, label->center().y});
        // Changes the topmost shade alone.
        if (step == 4) shades[9]->setColors({Color::rgba(1, 0, 0, 0.3), Color::clear()});
        time.advance(1.0 / 30);
        const gfx::Image& damaged = frames.renderFrame(*root, 2);
        EXPECT_LE(frames.keptBytes(), std::size_t(320 * 180 * 4 * 6));
        // The full render is a temporary that lives until the end of this statement, long enough
        // for the comparison.
        const Difference d = compare(damaged, *Compositor::render(*root, 2));
        ASSERT_EQ(d.count, 0) << "step " << step << ": first at " << d.x << ", " << d.y;
    }
}

TEST(Repaint, ViewsAndLayersThatDrawTheirOwnWayDrawOnTheMainThread) {
    // Shades large enough to be painted on several threads at once, beside a view's own drawing, a
    // layer and a gradient layer of kinds that draw their own way.
    static Threads threads;
    // A local class can't use the automatic variables of the function around it, which is why the
    // list of threads is static.
    class NotingView : public View {
    public:
        using View::View;
        void drawRect(gfx::GraphicsContext& ctx, const gfx::Rect& r) override {
            threads.note();
            ctx.fillRect(r, Color::rgba(0, 0.5, 0));
        }
    };
    class NotingLayer : public Layer {
    public:
        void drawContents(gfx::GraphicsContext& ctx, const LayerState& state) override {
            threads.note();
            ctx.fillRect(state.bounds, Color::rgba(0.5, 0, 0));
        }
    };
    class NotingGradient : public GradientLayer {
    public:
        void drawContents(gfx::GraphicsContext& ctx, const LayerState& state) override {
            threads.note();
            // The base class still paints the gradient; the override only adds the note. That
            // alone makes it a kind with its own drawing.
            GradientLayer::drawContents(ctx, state);
        }
    };
    test::ManualTime time;
    auto root = View::make({0, 0, 320, 180});
    std::vector<std::shared_ptr<GradientLayer>> shades;
    // At scale 3 each shade is 960 x 540 pixels.
    for (int i = 0; i < 4; ++i) {
        auto g = GradientLayer::make();
        g->setFrame({0, 0, 320, 180});
        g->setColors({Color::rgba(0.2 * i, 0.5, 1, 0.3), Color::clear()});
        root->layer()->addSublayer(g);
        shades.push_back(g);
    }
    auto view = std::make_shared<NotingView>(gfx::Rect{10, 10, 60, 40});
    root->addSubview(view);
    auto layer = std::make_shared<NotingLayer>();
    layer->setFrame({80, 10, 60, 40});
    root->layer()->addSublayer(layer);
    auto gradient = std::make_shared<NotingGradient>();
    gradient->setFrame({150, 10, 60, 40});
    gradient->setColors({Color::whiteColor(), Color::black()});
    root->layer()->addSublayer(gradient);

    Compositor frames;
    for (int step = 0; step < 3; ++step) {
        // Everything is painted again: the shades change with the others.
        for (auto& g : shades)
            g->setColors({Color::rgba(0.1 * step, 0.5, 1, 0.3), Color::clear()});
        // Marks the three custom pieces in every step, so that their drawing code runs again
        // instead of their kept pictures being used.
        view->setNeedsDisplay();
        layer->setNeedsDisplay();
        gradient->setNeedsDisplay();
        time.advance(1.0 / 30);
        const gfx::Image& damaged = frames.renderFrame(*root, 3);
        // The full render runs the custom drawing code as well, so its calls are noted along with
        // those of the kept compositor.
        const Difference d = compare(damaged, *Compositor::render(*root, 3));
        ASSERT_EQ(d.count, 0) << "step " << step << ": first at " << d.x << ", " << d.y;
    }
    std::lock_guard<std::mutex> lock(threads.m);
    // Three custom pieces in three steps give nine notes from renderFrame alone, and the full
    // renders may add more, hence a lower limit and not an exact count. It also keeps the loop
    // below from passing on an empty list.
    EXPECT_GE(threads.seen.size(), 9u);
    for (const auto& id : threads.seen)
        EXPECT_EQ(id, std::this_thread::get_id());
}

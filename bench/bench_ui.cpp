// Costs of the view layer on the main thread: compositing a full-screen stage, measuring text,
// a layout pass over a large tree, reading presentation values.
#include "platform/ui/Compositor.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

using namespace vorn;
using namespace vorn::ui;
using gfx::Color;

namespace {

// A 1920 x 1080 stage: a featured poster, a panel with two shades and text, four rows of ten posters
// with headings.
std::shared_ptr<Window> stage() {
    auto w = Window::make({0, 0, 1920, 1080});
    w->setBackgroundColor(Color::black());
    auto poster = gfx::Image::make(240, 360);
    // The unsigned product wraps at 32 bits and the shift by 8 leaves 24 of them, so the alpha
    // byte stays 0xff. Pixel 1 gets 0xff9e3779. Neighbouring pixels differ strongly, so the
    // picture has no flat areas.
    for (int i = 0; i < 240 * 360; ++i)
        poster->mutablePixels()[i] = 0xff000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    // The one image is shared by this view and the forty posters below. At 240 x 360 it must scale
    // by 1.125 to fill 270 x 402, which gives 270 x 405, and the clip cuts the 3 points of extra
    // height.
    auto featured = ImageView::make(poster);
    featured->setFrame({2, 39, 270, 402});
    featured->setContentMode(ContentMode::ScaleAspectFill);
    featured->setClipsToBounds(true);
    featured->layer()->setCornerRadius(6);
    // Only the left corners are round, because the panel joins on the right at x = 2 + 270 = 272.
    featured->layer()->setMaskedCorners(gfx::corner::topLeft | gfx::corner::bottomLeft);
    w->addSubview(featured);
    auto panel = View::make({272, 39, 780, 402});
    panel->setClipsToBounds(true);
    // Two equal shades lie on top of each other, so their alphas combine: at the left edge 1 -
    // 0.28 * 0.28, about 0.92. Each adds a full pass of blending over the panel.
    for (int i = 0; i < 2; ++i) {
        auto g = GradientLayer::make();
        // A sublayer is placed in its parent's own coordinates, hence the bounds and not the
        // panel's frame.
        g->setFrame(panel->bounds());
        g->setColors({Color::black().withAlpha(0.72), Color::black().withAlpha(0.1), Color::clear()});
        g->setStartPoint({0, 0.5});
        g->setEndPoint({1, 0.5});
        panel->layer()->addSublayer(g);
    }
    auto title = Label::make({32, 26, 716, 40});
    title->setText("A Title of Some Length");
    title->setFont(gfx::Font::system(32, gfx::FontWeight::Heavy));
    title->setTextColor(Color::whiteColor());
    panel->addSubview(title);
    auto overview = Label::make({32, 78, 500, 132});
    overview->setNumberOfLines(6);
    overview->setText(
        "An overview that runs over several lines of the panel, long enough to wrap and to be cut "
        "at its tail where the lines run out, as the detail panel shows it beside the poster.");
    overview->setTextColor(Color::whiteColor().withAlpha(0.9));
    panel->addSubview(overview);
    w->addSubview(panel);
    // One point larger on each side than poster and panel together, which span 2 to 1052 across
    // and 39 to 441 down. Added after them, it is drawn over both.
    auto ring = View::make({1, 38, 1052, 404});
    ring->layer()->setBorderWidth(1);
    auto progress = ShapeLayer::make();
    // The half-point inset puts the path on the middle of the one-point border. It runs half a
    // point outside the poster's edge, so radius 6.5 keeps it concentric with the poster's 6.
    progress->setPath(gfx::Path::roundedRect({0.5, 0.5, 1051, 403}, 6.5));
    progress->setStrokeColor(Color::rgba(1, 0.48, 0.1));
    progress->setFillColor(std::nullopt);
    progress->setStrokeEnd(0.3);
    ring->layer()->addSublayer(progress);
    w->addSubview(ring);
    // Rows are 239 apart and run past the window's bottom at 1080: the posters of row 2 start at
    // 997 and are cut, and row 3, with its heading at 1197, lies wholly below.
    for (int row = 0; row < 4; ++row) {
        auto heading = Label::make({0, 480 + row * 239.0, 400, 27});
        heading->setText("ROW HEADING");
        heading->setFont(gfx::Font::system(18, gfx::FontWeight::Bold));
        heading->setTextColor(Color::whiteColor());
        // A shear that moves x by -0.22 for each unit of y, which slants the heading without
        // changing its height.
        heading->setTransform({1, 0, -0.22, 1, 0, 0});
        w->addSubview(heading);
        for (int i = 0; i < 10; ++i) {
            auto p = ImageView::make(poster);
            p->setFrame({2 + 134.0 * i, 519 + row * 239.0, 120, 180});
            // Here the picture fits exactly at half size, so the clip matters only for the round
            // corners.
            p->setContentMode(ContentMode::ScaleAspectFill);
            p->setClipsToBounds(true);
            p->layer()->setCornerRadius(6);
            w->addSubview(p);
        }
    }
    return w;
}

// The whole frame repainted: from the surfaces kept for its pictures, or with every picture painted
// anew (a compositor that has kept nothing, as for the first frame).
void BM_CompositeStageFrame(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    auto w = stage();
    Compositor compositor;
    // Painted once before timing starts, so the warm case finds its pictures already kept.
    compositor.renderFrame(*w, 1);
    for (auto _ : state) {
        if (cold) {
            // Building and destroying this compositor falls inside the timed loop and is part of
            // the cold figure.
            Compositor fresh;
            benchmark::DoNotOptimize(fresh.renderFrame(*w, 1).pixels());
        } else {
            // The stage does not change between iterations, so the repaint has to be asked for
            // each time.
            compositor.setNeedsFullRepaint();
            benchmark::DoNotOptimize(compositor.renderFrame(*w, 1).pixels());
        }
    }
    // The 50 are the window, featured poster, panel, title, overview, ring, 4 headings and 40
    // posters. The text is fixed, so it must be edited along with the stage.
    state.SetLabel(cold ? "1920x1080, 50 views, nothing kept" : "1920x1080, 50 views, pictures kept");
}
BENCHMARK(BM_CompositeStageFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LabelSizeThatFits(benchmark::State& state) {
    const bool fresh = state.range(0) != 0;
    auto label = Label::make();
    label->setNumberOfLines(0);
    label->setText("An overview that runs over several lines of the panel, long enough to wrap.");
    for (auto _ : state) {
        // The colour is the same on every pass, so the measured size stays equal while the layout
        // is rebuilt.
        if (fresh) label->setTextColor(Color::whiteColor()); // invalidates the cached layout
        benchmark::DoNotOptimize(label->sizeThatFits({300, 0}));
    }
    state.SetLabel(fresh ? "rebuilt layout" : "cached layout");
}
BENCHMARK(BM_LabelSizeThatFits)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LayoutPass(benchmark::State& state) {
    auto w = Window::make({0, 0, 1920, 1080});
    std::vector<std::shared_ptr<View>> leaves;
    for (int i = 0; i < 50; ++i) {
        auto row = View::make({0, 20.0 * i, 1920, 20});
        w->addSubview(row);
        for (int j = 0; j < 10; ++j) {
            auto leaf = View::make({190.0 * j, 0, 180, 20});
            row->addSubview(leaf);
            leaves.push_back(leaf);
        }
    }
    // Settles the newly built tree before timing, so that each iteration starts with a single
    // marked leaf.
    w->layoutPass();
    std::size_t i = 0;
    for (auto _ : state) {
        // Goes round the 500 leaves in order, moving to the next row after every ten, so the
        // result does not hang on one position in the tree.
        leaves[i++ % leaves.size()]->setNeedsLayout();
        w->layoutPass();
    }
    state.SetLabel("550 views, one marked");
}
BENCHMARK(BM_LayoutPass)->Unit(benchmark::kMicrosecond);

void BM_PresentationWithAnimations(benchmark::State& state) {
    auto layer = Layer::make();
    // A duration of 1e6 seconds, more than eleven days, keeps both animations running for the
    // whole benchmark.
    layer->addAnimation(BasicAnimation::make("opacity", 0.0, 1.0, 1e6), "fade");
    layer->addAnimation(BasicAnimation::make("position", gfx::Point{0, 0}, gfx::Point{10, 10}, 1e6), "move");
    for (auto _ : state)
        benchmark::DoNotOptimize(layer->presentation());
}
BENCHMARK(BM_PresentationWithAnimations);

} // namespace

BENCHMARK_MAIN();

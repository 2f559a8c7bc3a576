// The cost of painting the app's home screen, built from the real stage views as main.jsbundle lays
// it out (backdrop, navigation pills, hero banner, the now-playing panel with its video and
// subtitles, the stage of poster rows with its detail panel), at 1920 x 1080 at scale 1 and 2 and at
// 1280 x 720. Every figure is a ratio; "cpu" figures are processor time on all threads together
// (large repaints and picture painting are shared among threads), the others time on the clock.
// Frame costs are medians of many frames; video and whole-screen frames are taken in turns, so that
// both meet the same machine state.
//   video/full_cpu      a frame where only the video changed over a frame that repaints the whole
//                       screen from kept surfaces, processor time over processor time
//   full/budget         that whole-screen frame over the 16.7 ms of a 60 Hz frame
//   crossfade/budget    a frame of the backdrop's crossfade to another picture (the whole screen)
//   hero_fade/budget    a frame of the hero banner's crossfade between two titles
//   strip/budget        a frame of the stage's poster strip sliding by a fractional number of
//                       pixels, as it does when focus moves along it
//   focus/budget        all three at once: what a frame of a focus move costs
//   cold/budget         the first frame of a compositor that has kept nothing, in fresh memory as
//                       at start: every picture painted and its surface made
//   after_cold/budget   the frame after it, in which only the video changed
//   kept/screen         the surfaces kept after the first frame, over the bytes of the screen
//   unchanged/budget    a turn of the run loop of a visible window whose tree did not change, and
//   unchanged_frames    the frames it presented (none)
#include "VornStage/StagePicture.h"
#include "VornStage/StageRecords.h"
#include "VornStage/VornBackdropView.h"
#include "VornStage/VornHeroView.h"
#include "VornStage/VornStageView.h"
#include "VornStage/VornTvButtonView.h"
#include "VornStage/VornTvSeekbarView.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/TextLayout.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <string>
#include <vector>

using namespace vorn;
using gfx::Color;

namespace {

const std::string kPackage = std::string(VORN_SOURCE_DIR) + "/app";
constexpr double kBudgetMs = 16.7;

std::string poster(const std::string& name) {
    return "file://" + kPackage + "/posters/poster-" + name + ".png";
}

// Stands in for the player's video surface: the latest decoded frame, fitted into the bounds.
class VideoStandIn : public ui::View {
public:
    std::shared_ptr<gfx::Image> frames[2] = {frame(0), frame(1)};
    int shown = 0;
    void nextFrame() {
        shown = 1 - shown;
        setNeedsDisplay();
    }
    void drawRect(gfx::GraphicsContext& ctx, const gfx::Rect&) override {
        const gfx::Image& f = *frames[shown];
        const gfx::Rect b = bounds();
        const double s = std::min(b.width() / f.width(), b.height() / f.height());
        ctx.drawImage(
            f, {b.midX() - f.width() * s / 2, b.midY() - f.height() * s / 2, f.width() * s, f.height() * s});
    }

private:
    static std::shared_ptr<gfx::Image> frame(std::uint32_t seed) {
        auto img = gfx::Image::make(640, 360);
        for (int i = 0; i < 640 * 360; ++i)
            img->mutablePixels()[i] =
                0xff000000u | ((static_cast<std::uint32_t>(i) + seed * 7919) * 2654435761u >> 8);
        return img;
    }
};

// Stands in for the subtitle overlay: a frame of rendered subtitles stretched over the video.
class SubtitleStandIn : public ui::View {
public:
    SubtitleStandIn() {
        image = gfx::Image::make(1280, 720);
        gfx::TextLayout text;
        gfx::TextStyle style;
        style.font = gfx::Font::system(44, gfx::FontWeight::Semibold);
        style.color = Color::whiteColor();
        style.alignment = gfx::TextAlignment::Center;
        style.numberOfLines = 2;
        text.setStyle(style);
        text.setText(
            gfx::AttributedString("The night train leaves at seven,\nand nobody waits for the late ones."));
        gfx::GraphicsContext ctx(*image);
        text.draw(ctx.cairo(), {0, 560, 1280, 130});
        setOpaque(false);
    }
    void drawRect(gfx::GraphicsContext& ctx, const gfx::Rect&) override { ctx.drawImage(*image, bounds()); }

private:
    std::shared_ptr<gfx::Image> image;
};

std::shared_ptr<ui::Label> text(gfx::Rect frame, const std::string& s, double size, gfx::FontWeight weight,
                                Color color, gfx::TextAlignment align = gfx::TextAlignment::Natural) {
    auto label = ui::Label::make(frame);
    label->setText(s);
    label->setFont(gfx::Font::system(size, weight));
    label->setTextColor(color);
    label->setTextAlignment(align);
    return label;
}

HeroChipRecord chip(std::string label, std::string bg = "#00000080",
                    std::optional<std::string> border = "#FFFFFF40", std::int64_t weight = 700,
                    bool italic = true) {
    HeroChipRecord c;
    c.label = std::move(label);
    c.bg = std::move(bg);
    c.border = std::move(border);
    c.weight = weight;
    c.italic = italic;
    return c;
}

struct AppScreen {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<VornBackdropView> backdrop;
    std::shared_ptr<VideoStandIn> video;
    std::shared_ptr<VornHeroView> hero;
    HeroModelRecord heroModel;
    std::shared_ptr<VornStageView> stage;
    StageMetrics metrics;

    AppScreen(double width, double height, double scale) {
        ui::Screen::main().configure({width, height}, scale, 60);
        const Color background = Color::rgba(11 / 255.0, 11 / 255.0, 16 / 255.0);
        const Color secondary = Color::rgba(168 / 255.0, 168 / 255.0, 179 / 255.0);
        const Color accent = Color::rgba(1, 122 / 255.0, 26 / 255.0);
        window = ui::Window::make({0, 0, width, height});
        auto root = ui::View::make(window->bounds());
        root->setBackgroundColor(background);
        window->addSubview(root);

        const double featuredH = std::round(height * 0.37), stripH = std::round(height * 0.165);
        metrics = StageMetrics{featuredH,
                               std::round(featuredH * 2 / 3),
                               std::round(featuredH * 16 / 9),
                               stripH,
                               std::round(stripH * 2 / 3),
                               14,
                               14,
                               6};
        const double stageH = featuredH + 41 + metrics.rowGap + 39 + stripH + 6;
        const double stageY = height - stageH, heroY = 34;

        backdrop = std::make_shared<VornBackdropView>(nullptr);
        backdrop->setFrame({0, 0, width, height});
        backdrop->setBackground("#0B0B10");
        root->addSubview(backdrop);
        // Both pictures hold an image, as after the first change of item.
        backdrop->show(kPackage + "/posters/backdrop-dusk.png", "ember-coast", false);
        backdrop->show(kPackage + "/posters/backdrop-night.png", "northbound", false);

        hero = std::make_shared<VornHeroView>(nullptr);
        hero->setFrame({8, heroY, width - 8, stageY - heroY});
        hero->colors.text = "#E6E6EC";
        hero->colors.textSecondary = "#A8A8B3";
        hero->topInset = 0;
        root->addSubview(hero);
        hero->layoutIfNeeded();
        HeroModelRecord model;
        model.id = "northbound";
        model.title = "Northbound";
        model.chips = {chip("★ 8.4", "#F5C518", std::nullopt),
                       chip("2024", "#00000080", "#FFFFFF40", 500, false),
                       chip("1h 52m", "#00000080", "#FFFFFF40", 500, false), chip("12+"),
                       chip("4K HDR", "#00000080", "#FF7A1A")};
        model.genres = {chip("Drama", "#FFFFFF1A", std::nullopt, 500, false),
                        chip("Mystery", "#FFFFFF1A", std::nullopt, 500, false)};
        model.overview =
            "The night train leaves at seven, and nobody waits for the late ones. A retired conductor "
            "rides the last northbound service one more time to deliver a letter that nobody opened.";
        model.libraryChip = "In your library";
        hero->show(model, false);
        heroModel = model;

        // The navigation bar.
        root->addSubview(
            text({32, 12, 150, 30}, "VornMedia", 22, gfx::FontWeight::Heavy, Color::whiteColor()));
        auto dot = ui::View::make({163, 30, 6, 6});
        dot->setBackgroundColor(accent);
        dot->layer()->setCornerRadius(3);
        root->addSubview(dot);
        double x = 200;
        int i = 0;
        for (const char* name : {"Home", "Movies", "Series", "Live TV", "My List"}) {
            const double w = 22 + std::string(name).size() * 8.5;
            auto pill = std::make_shared<VornTvButtonView>(nullptr);
            pill->setFrame({x, 13, w, 28});
            pill->restFill = i == 0 ? Color::whiteColor().withAlpha(0.2) : Color::clear();
            pill->restBorder = i == 0 ? Color::whiteColor().withAlpha(0.4) : Color::clear();
            pill->borderWidthDp = 1;
            pill->radius = 14;
            pill->addSubview(text({0, 0, w, 28}, name, 15,
                                  i == 0 ? gfx::FontWeight::Bold : gfx::FontWeight::Medium,
                                  i == 0 ? Color::whiteColor() : secondary, gfx::TextAlignment::Center));
            pill->applyLook();
            root->addSubview(pill);
            x += w + 6;
            ++i;
        }
        root->addSubview(text({width - 140, 15, 60, 24}, "Search", 15, gfx::FontWeight::Regular, secondary));
        auto avatar = ui::View::make({width - 68, 11, 32, 32});
        avatar->setBackgroundColor(Color::rgba(0.36, 0.25, 0.82));
        avatar->layer()->setCornerRadius(16);
        avatar->layer()->setBorderWidth(2);
        avatar->layer()->setBorderColor(Color::whiteColor().withAlpha(0.33));
        avatar->addSubview(text({0, 5, 32, 22}, "A", 15, gfx::FontWeight::Bold, Color::whiteColor(),
                                gfx::TextAlignment::Center));
        root->addSubview(avatar);

        // The now-playing panel: the player with its video, the subtitles over it, a badge, a caption,
        // the time and the seek bar.
        const double panelW = std::round(width * 0.25);
        const gfx::Rect v{width - 32 - panelW, heroY + 22, panelW, std::round(panelW * 9 / 16)};
        auto player = ui::View::make(v);
        player->setBackgroundColor(Color::black());
        player->layer()->setCornerRadius(8);
        player->setClipsToBounds(true);
        video = std::make_shared<VideoStandIn>();
        video->setFrame(player->bounds());
        player->addSubview(video);
        root->addSubview(player);
        auto subtitles = std::make_shared<SubtitleStandIn>();
        subtitles->setFrame(v);
        root->addSubview(subtitles);
        auto badge = ui::View::make({v.maxX() - 106, v.minY() + 10, 96, 20});
        badge->setBackgroundColor(Color::black().withAlpha(0.63));
        badge->layer()->setCornerRadius(4);
        badge->layer()->setBorderWidth(1);
        badge->layer()->setBorderColor(accent);
        badge->addSubview(text({0, 2, 96, 16}, "NOW PLAYING", 10, gfx::FontWeight::Heavy, Color::whiteColor(),
                               gfx::TextAlignment::Center));
        root->addSubview(badge);
        root->addSubview(text({v.minX(), v.maxY() + 8, v.width() - 110, 18}, "Northbound · Trailer", 12,
                              gfx::FontWeight::Semibold, Color::whiteColor()));
        root->addSubview(text({v.maxX() - 110, v.maxY() + 8, 110, 18}, "0:04 / 0:20", 12,
                              gfx::FontWeight::Regular, secondary, gfx::TextAlignment::Right));
        auto seekbar = std::make_shared<VornTvSeekbarView>(nullptr);
        seekbar->setFrame({v.minX(), v.maxY() + 28, v.width(), 8});
        seekbar->trackColor = Color::whiteColor().withAlpha(0.2);
        seekbar->restFillColor = accent;
        seekbar->progress = 0.2;
        root->addSubview(seekbar);

        // The stage: three rows of twelve titles, the first one featured with its detail panel.
        const char* titles[] = {"northbound",   "ember-coast",   "glass-orchard",  "quiet-harbour",
                                "lanterns",     "salt-and-iron", "midnight-relay", "paper-comets",
                                "cartographer", "velvet-static", "wolf-country",   "undertow"};
        std::vector<StageRow> rows;
        const char* labels[] = {"Continue watching", "Trending now", "New releases"};
        for (int r = 0; r < 3; ++r) {
            StageRow row;
            row.key = std::to_string(r);
            row.label = labels[r];
            row.index = r;
            row.total = 12;
            for (int k = 0; k < 12; ++k) {
                StageItem item;
                item.id = titles[(k + r * 4) % 12];
                item.name = item.id;
                item.poster = item.posterSmall = poster(item.id);
                item.backdrop =
                    "file://" + kPackage + "/posters/backdrop-" + (k % 2 ? "dusk" : "night") + ".png";
                item.overview = model.overview;
                item.chips = {{"2024", "plain"}, {"12+", "plain"}, {"★ 8.4", "gold"}, {"4K HDR", "plain"}};
                item.played = r == 0 ? 46 : -1;
                row.items.push_back(item);
            }
            rows.push_back(row);
        }
        stage = std::make_shared<VornStageView>(nullptr);
        stage->setFrame({30, stageY, width - 30, stageH});
        root->addSubview(stage);
        stage->setMetrics(metrics);
        stage->setRows(rows);
        stage->setRowCount(3);
        stage->setStage(0);
        stage->setResetKey("start");
        stage->setCredits(StageCredits{
            "northbound",
            {{"Ilse Marrow", "Vera"}, {"Tomas Okafor", "The Conductor"}, {"June Halloran", "Pia"}},
            {{"Anders Vell", "Director"}, {"Mira Castellane", "Writer"}}});
        stage->propsUpdated();

        // The posters and backdrops load on the image library's threads.
        core::RunLoop::main().runUntil([] { return false; }, 1.5);
        window->layoutPass();
    }
    ~AppScreen() { ui::Screen::main().configure({1920, 1080}, 1, 60); }
};

// A presenting back end that only counts what it is given.
class CountingBackend : public ui::WindowBackend {
public:
    int* presented;
    explicit CountingBackend(int* counter) : presented(counter) {}
    bool presentsFrames() const override { return true; }
    void present(const gfx::Image&, const std::vector<gfx::Rect>&) override { ++*presented; }
};

// A frame's time on the clock and the processor time it took on all threads together.
struct Cost {
    double wallMs = 0;
    double cpuMs = 0;
};

double clockMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

template <typename F> Cost timed(F&& frame) {
    const double w = clockMs(CLOCK_MONOTONIC), c = clockMs(CLOCK_PROCESS_CPUTIME_ID);
    frame();
    return {clockMs(CLOCK_MONOTONIC) - w, clockMs(CLOCK_PROCESS_CPUTIME_ID) - c};
}

Cost median(std::vector<Cost> costs) {
    if (costs.empty()) return {};
    std::vector<double> wall, cpu;
    for (const Cost& c : costs) {
        wall.push_back(c.wallMs);
        cpu.push_back(c.cpuMs);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

// Kinds of frame measured in turns, so that a change of load between them reaches all alike; each
// gets the median of its rounds.
class Frames {
public:
    void add(std::function<void()> frame) { kinds.push_back({std::move(frame), {}}); }
    void run(int rounds) {
        for (int i = 0; i < rounds; ++i)
            for (auto& k : kinds)
                k.costs.push_back(timed(k.frame));
    }
    Cost median(std::size_t kind) const { return ::median(kinds.at(kind).costs); }

private:
    struct Kind {
        std::function<void()> frame;
        std::vector<Cost> costs;
    };
    std::vector<Kind> kinds;
};

// The posters of the current row's strip (the row's posters besides the featured one).
std::vector<std::shared_ptr<ui::View>> stripPosters(VornStageView& stage) {
    std::vector<std::shared_ptr<ui::View>> strip;
    double featured = 0;
    for (const auto& [key, poster] : stage.posterViews())
        if (key.rfind("0|", 0) == 0) featured = std::max(featured, poster->frame().height());
    for (const auto& [key, poster] : stage.posterViews())
        if (key.rfind("0|", 0) == 0 && poster->frame().height() < featured) strip.push_back(poster);
    return strip;
}

void BM_AppScreen(benchmark::State& state) {
    const double width = double(state.range(0)), height = double(state.range(1)),
                 scale = double(state.range(2));
    // Large blocks are mapped anew for each and given back when freed, as in a process that has just
    // started: a first frame pays for the memory it touches first.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    AppScreen app(width, height, scale);
    const double screenBytes = width * scale * height * scale * 4;
    std::vector<Cost> colds, afterColds;
    double kept = 0;
    for (int i = 0; i < 5; ++i) {
        ui::Compositor fresh;
        colds.push_back(
            timed([&] { benchmark::DoNotOptimize(fresh.renderFrame(*app.window, scale).pixels()); }));
        kept = double(fresh.keptBytes());
        app.video->nextFrame();
        afterColds.push_back(
            timed([&] { benchmark::DoNotOptimize(fresh.renderFrame(*app.window, scale).pixels()); }));
    }
    const Cost cold = median(colds), afterCold = median(afterColds);

    // Later frames reuse what earlier ones freed, as a process that has been running does.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    ui::Compositor frames;
    frames.renderFrame(*app.window, scale);
    auto render = [&] { benchmark::DoNotOptimize(frames.renderFrame(*app.window, scale).pixels()); };
    // The hero holds a second title to fade to, and both backdrop pictures hold an image.
    auto hero = app.hero;
    HeroModelRecord other = app.heroModel;
    other.id = "ember-coast";
    other.title = "Ember Coast";
    hero->show(other, false);
    auto heroLayers = hero->heroLayers();
    auto pictures = app.backdrop->subviews().at(0)->subviews();
    auto strip = stripPosters(*app.stage);
    // The strip moves by a fifteenth of a poster's pitch a frame, back and forth.
    const double pitch = app.metrics.stripW + app.metrics.gap;
    int step = 0;
    auto fade = [](const std::shared_ptr<ui::View>& a, const std::shared_ptr<ui::View>& b, int i) {
        const double t = 0.2 + 0.6 * ((i % 7) / 6.0);
        a->setAlpha(1 - t);
        b->setAlpha(t);
    };
    auto slide = [&](int i) {
        const double dx = ((i / 15) % 2 ? 1 : -1) * pitch / 15;
        for (auto& p : strip)
            p->setCenter({p->center().x + dx, p->center().y});
    };
    // Video and whole-screen frames in turns; then each animation on its own, since each leaves
    // the screen changed for the frame after it.
    Frames steady, crossfades, heroFades, slides, focusMoves;
    steady.add([&] {
        app.video->nextFrame();
        render();
    });
    steady.add([&] {
        frames.setNeedsFullRepaint();
        render();
    });
    crossfades.add([&] {
        ui::View::performWithoutAnimation([&] { fade(pictures.at(0), pictures.at(1), ++step); });
        render();
    });
    heroFades.add([&] {
        ui::View::performWithoutAnimation([&] { fade(heroLayers[0], heroLayers[1], ++step); });
        render();
    });
    slides.add([&] {
        ui::View::performWithoutAnimation([&] { slide(++step); });
        render();
    });
    focusMoves.add([&] {
        ui::View::performWithoutAnimation([&] {
            ++step;
            slide(step);
            fade(heroLayers[0], heroLayers[1], step);
            fade(pictures.at(0), pictures.at(1), step);
        });
        render();
    });
    Cost unchanged;
    int presented = 0;
    for (auto _ : state) {
        steady.run(31);
        for (Frames* f : {&crossfades, &heroFades, &slides, &focusMoves})
            f->run(31);
        // A visible window on a presenting back end, one run-loop turn at a time.
        app.window->setBackend(std::make_unique<CountingBackend>(&presented));
        app.window->makeKeyAndVisible();
        core::RunLoop::main().runOnce(); // the first frame
        presented = 0;
        Frames turns;
        turns.add([] { core::RunLoop::main().runOnce(); });
        turns.run(200);
        unchanged = turns.median(0);
        app.window->setBackend(nullptr);
    }
    const Cost video = steady.median(0), full = steady.median(1), crossfade = crossfades.median(0),
               heroFade = heroFades.median(0), slideFrame = slides.median(0), focus = focusMoves.median(0);
    auto put = [&](const std::string& name, const Cost& c) {
        state.counters[name + "/budget"] = c.wallMs / kBudgetMs;
        state.counters[name + "_cpu/budget"] = c.cpuMs / kBudgetMs;
    };
    state.counters["video/full_cpu"] = video.cpuMs / full.cpuMs;
    put("full", full);
    put("crossfade", crossfade);
    put("hero_fade", heroFade);
    put("strip", slideFrame);
    put("focus", focus);
    put("cold", cold);
    put("after_cold", afterCold);
    state.counters["kept/screen"] = kept / screenBytes;
    state.counters["unchanged/budget"] = unchanged.wallMs / kBudgetMs;
    state.counters["unchanged_frames"] = presented;
    state.SetLabel(std::to_string(int(width)) + "x" + std::to_string(int(height)) + " x" +
                   std::to_string(int(scale)));
}
BENCHMARK(BM_AppScreen)
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 2})
    ->Args({1280, 720, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

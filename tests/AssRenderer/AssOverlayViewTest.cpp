/*
 * Drives AssOverlayView through whole life cycles on manual time and checks its pixel size, clock,
 * loading, redraws, teardown and font choice. A test puts the view in a window, and the layout
 * pass gives it the size that starts initialisation. Loading and rendering then hop between the
 * view's render queue and the main run loop, so results are read only after settle() or
 * frameAfterTick(). The renderer behind the bridge, the main bundle, the home directory and the
 * screen are shared by the whole process, so the fixture sets them anew before each of its tests.
 */
#include "AssRenderer/AssOverlayView.h"
#include "AssRenderer/AssOverlayManager.h"
#include "AssRenderer/AssRendererBridge.h"
#include "AssRenderer/AssRendererBridgeInternal.h"

#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/script/ViewManager.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <semaphore>
#include <thread>

using namespace vorn;
namespace internal = vorn::ass_bridge_internal;

namespace {

// Must exist on the machine: copy_file throws when its source is missing, which fails SetUp. The
// font cases also expect this very path as the system fallback.
const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kSerifFont = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

std::string ass(const std::string& name) {
    return test::fixturePath("ass/" + name);
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The window is never made visible, so no turn composites a frame by itself; tests read
// displayImage() or take a snapshot instead.
class AssOverlay : public testing::Test {
protected:
    void SetUp() override {
        // The bridge outlives a single test, so a renderer left from before would hide whether
        // this test's overlay initialised one.
        ass_bridge_destroy();
        core::log::setEchoToStandardError(false);
        core::paths::setHomeDirectory(home.path());
        // Tests start with the subtitle font in the package's root; the font cases remove it to
        // try the other places. The target must not exist yet, or copy_file throws.
        std::filesystem::copy_file(kFont, package.file("subfont.ttf"));
        core::Bundle::setMain(std::make_shared<core::Bundle>(package.path()));
        // Scale 1 makes a point a pixel, so view frames and pixelAt() coordinates agree. A test
        // that wants another scale configures it before creating its overlay.
        ui::Screen::main().configure({640, 360}, 1);
        window = ui::Window::make(gfx::Rect(0, 0, 640, 360));
    }
    void TearDown() override {
        // Walks a copy of the list, because removing a view changes the vector that subviews()
        // refers to.
        for (auto& view : std::vector<std::shared_ptr<ui::View>>(window->subviews()))
            view->removeFromSuperview();
        // Tasks queued by the removals run while the window still exists; the drain after
        // window.reset() runs what its end left. Only then is the bridge destroyed.
        core::RunLoop::main().drain();
        window.reset();
        core::RunLoop::main().drain();
        ass_bridge_destroy();
        core::Bundle::setMain(nullptr);
        core::log::setEchoToStandardError(true);
    }

    // With a source, the path is set before the view joins the window, so the first layout loads
    // it. The explicit layout pass supplies the size, and settle() waits for initialisation and
    // load. The window also holds the returned view, so a caller may ignore the result.
    std::shared_ptr<AssOverlayView> overlay(gfx::Rect frame = gfx::Rect(0, 0, 640, 360),
                                            std::optional<std::string> src = std::nullopt) {
        auto view = AssOverlayView::make(frame);
        if (src) view->setSubtitlePath(*src);
        window->addSubview(view);
        window->layoutPass();
        settle(*view);
        return view;
    }

    // Lets the render queue and the main queue finish what they were handed, in both directions.
    static void settle(AssOverlayView& view) {
        // Each round runs the render queue up to now and then the main queue, so a task that posts
        // to the other side is followed there and back. A longer chain of hops would need more
        // rounds. Never call this while a RenderQueueGate is closed: sync would wait for a task
        // that only this thread can release.
        for (int i = 0; i < 3; ++i) {
            view.renderQueue()->sync([] {});
            core::RunLoop::main().drain();
        }
    }

    // One display refresh, and the frame it asked for.
    std::shared_ptr<gfx::Image> frameAfterTick(AssOverlayView& view) {
        // The clock moves by one sixtieth of a second per call, so successive calls also move the
        // extrapolated subtitle time, by about 17 ms each.
        time.advance(1.0 / 60);
        settle(view);
        return view.displayImage();
    }

    // Declared first and so destroyed last: the window and any view it holds end while the manual
    // clock is still in place.
    test::ManualTime time;
    test::TempDir home;
    test::TempDir package;
    std::shared_ptr<ui::Window> window;
};

// ---- Pixel size ---------------------------------------------------------------------------------

struct SizeCase {
    // Also becomes part of the test's name, so it holds letters and digits only.
    const char* label;
    double width, height, scale;
    int32_t pixelWidth, pixelHeight;
};

class AssOverlayPixelSize : public AssOverlay, public testing::WithParamInterface<SizeCase> {};

// The cap is on the number of pixels, with the aspect ratio kept. 640 x 360 at scale 3 asks for
// 1920 x 1080 and gets 1280 x 720, which is 921,600 pixels; 852 x 393 asks for 2556 x 1179 and
// gets 1413 x 652, which is 921,276. 400 x 300 at scale 2 stays below that and is not reduced.
TEST_P(AssOverlayPixelSize, FollowsScaleUnderThePixelCap) {
    const auto& c = GetParam();
    ui::Screen::main().configure({1920, 1080}, c.scale);
    auto view = overlay(gfx::Rect(0, 0, c.width, c.height));
    EXPECT_EQ(view->bitmapWidth(), c.pixelWidth);
    EXPECT_EQ(view->bitmapHeight(), c.pixelHeight);
    auto bridge = internal::snapshot();
    // A side below one pixel (0.4 x 2 = 0.8) or not a number makes both sides 0, and then no
    // renderer is created at all.
    EXPECT_EQ(bridge.hasRenderer, c.pixelWidth > 0);
    EXPECT_EQ(bridge.width, c.pixelWidth);
    EXPECT_EQ(bridge.height, c.pixelHeight);
}

INSTANTIATE_TEST_SUITE_P(Cases, AssOverlayPixelSize,
                         testing::Values(SizeCase{"FullHdCapped", 640, 360, 3, 1280, 720},
                                         SizeCase{"WideCapped", 852, 393, 3, 1413, 652},
                                         SizeCase{"UnderTheCap", 400, 300, 2, 800, 600},
                                         SizeCase{"BelowOnePixel", 0.4, 300, 2, 0, 0},
                                         SizeCase{"NotANumber", NAN, 300, 2, 0, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(AssOverlay, UnchangedPixelSizeDoesNothing) {
    auto view = overlay();
    ASSERT_EQ(internal::snapshot().width, 640);
    // Works as a marker: as long as the bridge still says 10, the view has not sent its own size
    // again.
    ass_bridge_update_size(10, 10); // stands for another overlay's size

    // Fractions are cut off, not rounded: 360.9 must stay 360, where rounding would give 361 and a
    // resize.
    view->setFrame(gfx::Rect(5, 5, 640.4, 360.9)); // the same 640 x 360 pixels
    window->layoutPass();
    // Checked before settle(), which would empty the queue and make the check pass for any view.
    EXPECT_EQ(view->renderQueue()->pendingCount(), 0u);
    settle(*view);
    EXPECT_EQ(internal::snapshot().width, 10);

    view->setFrame(gfx::Rect(0, 0, 320, 180));
    window->layoutPass();
    settle(*view);
    EXPECT_EQ(internal::snapshot().width, 320);
    EXPECT_EQ(internal::snapshot().height, 180);
}

// ---- Time ---------------------------------------------------------------------------------------

TEST_F(AssOverlay, TimeExtrapolatesAtMost500ms) {
    // Needs no window or layout, since the clock works without a renderer. From 10000 the steps of
    // 0.2 s and 0.3 s reach 10500, the limit; the further 5 s add nothing, and the next setTime
    // starts a new extrapolation from its own value.
    auto view = AssOverlayView::make();
    EXPECT_EQ(view->interpolatedTimeMs(), 0) << "no update yet";
    view->setTime(10000);
    EXPECT_EQ(view->interpolatedTimeMs(), 10000);
    time.advance(0.2);
    EXPECT_EQ(view->interpolatedTimeMs(), 10200);
    time.advance(0.3);
    EXPECT_EQ(view->interpolatedTimeMs(), 10500);
    time.advance(5);
    EXPECT_EQ(view->interpolatedTimeMs(), 10500);
    view->setTime(2000); // a seek back
    EXPECT_EQ(view->interpolatedTimeMs(), 2000);

    // Adding 200 ms to the largest value must stop at that value rather than overflow.
    view->setTime(std::numeric_limits<int64_t>::max());
    time.advance(0.2);
    EXPECT_EQ(view->interpolatedTimeMs(), std::numeric_limits<int64_t>::max());
}

// Fractions are dropped toward zero (-1234.9 gives -1234), NaN gives 0, and values beyond the
// 64-bit range stop at its ends. The last input is 2^53 + 1, which a double cannot hold, so the
// literal itself is already 9007199254740992.
TEST(AssOverlayManagerTime, ScriptNumbersBecomeWholeMilliseconds) {
    const double inf = std::numeric_limits<double>::infinity();
    const int64_t max = std::numeric_limits<int64_t>::max(), min = std::numeric_limits<int64_t>::min();
    struct {
        double in;
        int64_t out;
    } cases[] = {{1234.9, 1234}, {-1234.9, -1234}, {0.0, 0},   {NAN, 0},
                 {1e300, max},   {-inf, min},      {inf, max}, {9007199254740993.0, 9007199254740992}};
    for (const auto& c : cases)
        EXPECT_EQ(AssOverlayManager::millisecondsFromNumber(c.in), c.out) << c.in;
}

TEST_F(AssOverlay, ManagerConvertsItsThreeProps) {
    const auto* description = script::ViewManagerRegistry::shared().find("AssOverlay");
    ASSERT_NE(description, nullptr);
    for (const char* name : {"src", "time", "fontsDir"}) {
        const auto* prop = description->findProp(name);
        ASSERT_NE(prop, nullptr) << name;
        // Each list names the script type first and the custom marker last, so both ends are
        // checked.
        EXPECT_EQ(prop->typeNames.back(), "__custom__");
    }
    EXPECT_EQ(description->findProp("src")->typeNames.front(), "NSString");
    EXPECT_EQ(description->findProp("time")->typeNames.front(), "double");
    EXPECT_EQ(description->findProp("fontsDir")->typeNames.front(), "NSString");

    auto manager = description->makeManager();
    auto made = manager->view();
    auto view = std::dynamic_pointer_cast<AssOverlayView>(made);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->frame().isEmpty());
    std::string error;
    EXPECT_TRUE(description->findProp("time")->apply(*manager, *view, core::Value(1234.9), error));
    EXPECT_EQ(view->interpolatedTimeMs(), 1234);
    description->findProp("time")->apply(*manager, *view, core::Value("soon"), error);
    EXPECT_EQ(view->interpolatedTimeMs(), 1234) << "a value of another type is skipped";

    // The source arrives while the frame is still empty, so nothing can load until the view is
    // given a size and laid out.
    description->findProp("src")->apply(*manager, *view, core::Value(ass("boxes.ass")), error);
    view->setFrame(gfx::Rect(0, 0, 640, 360));
    window->addSubview(view);
    window->layoutPass();
    settle(*view);
    EXPECT_EQ(view->currentSubtitlePath(), ass("boxes.ass"));
}

// ---- Loading and frames -------------------------------------------------------------------------

TEST_F(AssOverlay, SourceBeforeFirstLayoutIsLoadedByItAndRendersAtTimeZero) {
    auto view = AssOverlayView::make(gfx::Rect(0, 0, 640, 360));
    view->setSubtitlePath(ass("boxes.ass"));
    settle(*view);
    EXPECT_FALSE(view->hasDisplayLink()) << "waits for a size";
    EXPECT_EQ(view->currentSubtitlePath(), std::nullopt);

    window->addSubview(view);
    window->layoutPass();
    settle(*view);
    EXPECT_TRUE(view->hasDisplayLink());
    EXPECT_EQ(view->currentSubtitlePath(), ass("boxes.ass"));
    // No setTime has been called, so the clock stands at 0 however far the manual time moves.
    auto image = frameAfterTick(*view);
    ASSERT_NE(image, nullptr) << "time 0 falls in the first box's event";
    EXPECT_EQ(image->pixelAt(66, 50), 0xFFFFFFFFu); // the script's (200,150) at a third of its size
}

TEST_F(AssOverlay, EmptySourceKeepsTheLoadedSubtitle) {
    auto view = overlay(gfx::Rect(0, 0, 640, 360), ass("boxes.ass"));
    // Neither an empty path nor a missing one unloads anything, unlike the path of a file that
    // cannot be read, which clears the picture.
    view->setSubtitlePath(std::string());
    view->setSubtitlePath(std::nullopt);
    view->setFontsDir(std::string());
    settle(*view);
    EXPECT_EQ(view->currentSubtitlePath(), ass("boxes.ass"));
    EXPECT_NE(frameAfterTick(*view), nullptr);
}

TEST_F(AssOverlay, FrameBetweenEventsHasNoImageAndTheNextDrawsAgain) {
    auto view = overlay(gfx::Rect(0, 0, 640, 360), ass("boxes.ass"));
    view->setTime(3500);
    EXPECT_EQ(frameAfterTick(*view), nullptr);
    view->setTime(4500);
    auto image = frameAfterTick(*view);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelAt(320, 180), 0xFFFFFFFFu);
}

TEST_F(AssOverlay, OnlyAChangedFrameIsMadeAndDrawnAgain) {
    auto view = overlay(gfx::Rect(0, 0, 640, 360), ass("boxes.ass"));
    struct {
        int64_t timeMs;
        bool changed, hasImage;
    } steps[] = {
        {4500, true, true},   // the full-frame box
        {4600, false, true},  // the same box: the same image, no redraw asked
        {500, true, true},    // a small white box: the bridge says 1 again, the pixels differ
        {1500, true, true},   // the same box in red
        {3500, true, false},  // between two events: no image
        {3600, false, false}, // still nothing
        {4500, true, true},
    };
    // Comparing with the previous pointer, not the pixels, tells a newly made image from a reused
    // one. Two null results in a row count as unchanged, as at 3600.
    std::shared_ptr<gfx::Image> shown = view->displayImage();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.timeMs);
        view->setTime(step.timeMs);
        window->layoutPass();
        // Read after the layout pass, so that changes made by layout are not taken for a redraw.
        // What the count gains from here on comes from the tick.
        const auto changes = ui::Layer::changeCount();
        auto image = frameAfterTick(*view);
        EXPECT_EQ(image != nullptr, step.hasImage);
        EXPECT_EQ(image != shown, step.changed);
        EXPECT_EQ(ui::Layer::changeCount() != changes, step.changed);
        shown = image;
    }
}

TEST_F(AssOverlay, MissingSubtitleFileShowsNothingAndKeepsRunning) {
    auto view = overlay(gfx::Rect(0, 0, 640, 360), ass("boxes.ass"));
    ASSERT_NE(frameAfterTick(*view), nullptr);
    core::log::Capture capture;
    view->setSubtitlePath(ass("no-such-file.ass"));
    // The failed load is reported and drops the earlier subtitle, but the display link stays, so a
    // later good path draws again without a new layout.
    settle(*view);
    EXPECT_TRUE(capture.contains("Cannot read ASS file: " + ass("no-such-file.ass")));
    EXPECT_EQ(frameAfterTick(*view), nullptr);
    EXPECT_TRUE(view->hasDisplayLink());
    view->setSubtitlePath(ass("boxes.ass"));
    EXPECT_NE(frameAfterTick(*view), nullptr);
}

// The overlay over a coloured view, as the compositor puts the window on screen. At scale 3 the
// 1280 x 720 frame is stretched over 1920 x 1080 pixels.
TEST_F(AssOverlay, CompositedColoursAndPlaces) {
    // Comes before the overlay is made, because the overlay's bitmap size follows the scale. The
    // window keeps its 640 x 360 points, and the snapshot takes the scale when it is rendered.
    ui::Screen::main().configure({640, 360}, 3);
    auto below = ui::View::make(gfx::Rect(0, 0, 640, 360));
    below->setBackgroundColor(gfx::Color::rgba(0, 0, 1));
    window->addSubview(below);
    auto view = overlay(gfx::Rect(0, 0, 640, 360), ass("colours.ass"));
    ASSERT_NE(frameAfterTick(*view), nullptr);

    auto shot = window->snapshot();
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->pixelWidth(), 1920);
    struct {
        int x, y; // points
        uint32_t argb;
    } spots[] = {
        {120, 80, 0xFFFFFF00},                         // yellow box at (40,40)-(200,120)
        {320, 80, 0xFFFFFFFF},                         // white box
        {520, 80, 0xFF000000},                         // black box
        {42, 42, 0xFFFFFF00},  {198, 118, 0xFFFFFF00}, // inside the yellow box's corners
        {36, 80, 0xFF0000FF},  {120, 36, 0xFF0000FF},  {120, 124, 0xFF0000FF}, // just outside it
        {220, 80, 0xFF0000FF}, {320, 200, 0xFF0000FF},                         // between the boxes
    };
    for (const auto& s : spots)
        EXPECT_EQ(shot->pixelAt(s.x * 3 + 1, s.y * 3 + 1), s.argb) << s.x << "," << s.y;

    // Looks at the bottom 100 points. Yellow with coverage a over blue gives (a, a, 1 - a), so red
    // equals green at any smooth edge; swapped red and blue would break this. The tolerance of
    // 0.02 is about 5 steps of 255, enough for rounding.
    int yellow = 0, other = 0;
    for (int y = 260 * 3; y < 360 * 3; ++y)
        for (int x = 0; x < 1920; ++x) {
            gfx::Color c = gfx::Color::fromPremultipliedArgb(shot->pixelAt(x, y));
            yellow += shot->pixelAt(x, y) == 0xFFFFFF00;
            other += std::abs(c.red - c.green) > 0.02; // every blend of yellow over blue has red = green
        }
    EXPECT_GT(yellow, 2000) << "the yellow bottom line";
    EXPECT_EQ(other, 0);
}

// ---- Removal, sharing and teardown --------------------------------------------------------------

TEST_F(AssOverlay, RemovalStopsRenderingUntilTheNextLoad) {
    auto view = overlay(gfx::Rect(0, 0, 640, 360), ass("boxes.ass"));
    auto shown = frameAfterTick(*view);
    ASSERT_NE(shown, nullptr);

    view->removeFromSuperview();
    core::RunLoop::main().drain();
    EXPECT_FALSE(view->hasDisplayLink());
    // At 3500 a running overlay would clear its image, so the old one still showing proves that
    // nothing was rendered.
    view->setTime(3500); // a frame now would have no image
    EXPECT_EQ(frameAfterTick(*view), shown);

    window->addSubview(view);
    window->layoutPass();
    EXPECT_EQ(frameAfterTick(*view), shown) << "joining again does not restart rendering";

    // Setting the same path again counts as a new load: it brings the display link back, and the
    // next tick shows the gap at 3500.
    view->setSubtitlePath(ass("boxes.ass"));
    settle(*view);
    EXPECT_TRUE(view->hasDisplayLink());
    EXPECT_EQ(frameAfterTick(*view), nullptr);
}

// A subview that notes the thread it ends on: views end where they belong, on the main thread.
class EndNotingView : public ui::View {
public:
    // Keeps a reference to the caller's variable, which therefore has to outlive the view.
    explicit EndNotingView(std::thread::id& endedOn) : endedOn(endedOn) {}
    ~EndNotingView() override { endedOn = std::this_thread::get_id(); }

private:
    std::thread::id& endedOn;
};

// A task at the head of the render queue that holds it until released.
class RenderQueueGate {
public:
    // Holds the queue itself and not the view, so the gate does not keep alive a view whose end is
    // being tested.
    explicit RenderQueueGate(AssOverlayView& view) : queue(view.renderQueue()) {
        queue->async([this] { gate.acquire(); });
    }
    ~RenderQueueGate() { release(); }
    void release() {
        // A test may release early and the destructor releases again; the second call does
        // nothing.
        if (std::exchange(open, true)) return;
        gate.release();
        // Waits until the gate's task has returned, since that task uses this object's semaphore.
        // It also means that the tasks already queued behind the gate have run when release()
        // returns.
        queue->sync([] {});
    }

private:
    std::shared_ptr<core::DispatchQueue> queue;
    std::binary_semaphore gate{0};
    bool open = false;
};

TEST_F(AssOverlay, ALastReferenceHeldByARenderTaskEndsTheViewOnTheMainThread) {
    // Starts as the id of no thread, so the final comparison fails if the subview never ends. The
    // view holds the subview, so both end together.
    std::thread::id endedOn;
    auto view = overlay(gfx::Rect(0, 0, 640, 360), ass("boxes.ass"));
    view->addSubview(std::make_shared<EndNotingView>(endedOn));
    ASSERT_NE(frameAfterTick(*view), nullptr); // the next frame is the same, so it asks for no redraw

    RenderQueueGate gate(*view);
    time.advance(1.0 / 60); // one render task waits behind the gate
    view->removeFromSuperview();
    core::RunLoop::main().drain();
    std::weak_ptr<AssOverlayView> weak = view;
    view.reset();
    ASSERT_FALSE(weak.expired()) << "the waiting render task holds the view";

    gate.release();
    // Had the render task simply dropped the last reference, the view would already be gone here,
    // ended on the render thread.
    EXPECT_FALSE(weak.expired()) << "the render task hands its reference to the main queue";
    core::RunLoop::main().drain();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(endedOn, std::this_thread::get_id());
}

// Removal has to win the race with the load, so the gate holds the load back until the view is out
// of the window. One case queues the load through the first layout, the other through
// setSubtitlePath on an overlay that is already initialised.
TEST_F(AssOverlay, ALoadThatFinishesAfterRemovalStartsNoDisplayLink) {
    const gfx::Rect frame(0, 0, 640, 360);
    struct {
        const char* label;
        std::function<std::shared_ptr<AssOverlayView>()> make;
        bool firstInitialisation;
    } cases[] = {{"the first initialisation loads", [&] { return AssOverlayView::make(frame); }, true},
                 {"a later load", [&] { return overlay(frame); }, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto view = c.make();
        {
            RenderQueueGate gate(*view);
            view->setSubtitlePath(ass("boxes.ass"));
            if (c.firstInitialisation) {
                window->addSubview(view);
                window->layoutPass();
            }
            view->removeFromSuperview();
            core::RunLoop::main().drain();
        }
        // The gate has opened at the end of the block above, so the load runs now and its
        // completion reaches the main queue.
        settle(*view);
        // Shows that the load did finish; without this, the missing display link would prove
        // nothing.
        EXPECT_EQ(view->currentSubtitlePath(), ass("boxes.ass"));
        EXPECT_FALSE(view->hasDisplayLink());
        std::weak_ptr<AssOverlayView> weak = view;
        view.reset();
        core::RunLoop::main().drain();
        EXPECT_TRUE(weak.expired()) << "no display link keeps the view alive";
    }
}

// Both views draw through the one shared renderer, so the second load replaces the first view's
// subtitle too, and the second view's teardown takes the renderer from the first.
TEST_F(AssOverlay, TwoOverlaysShareOneRendererAndTeardownEndsIt) {
    auto first = overlay(gfx::Rect(0, 0, 640, 360), ass("boxes.ass"));
    auto second = overlay(gfx::Rect(0, 0, 640, 360), ass("colours.ass"));
    settle(*first);
    auto image = frameAfterTick(*first);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelAt(120, 80), 0xFFFFFF00u) << "the last load decides for both";
    EXPECT_EQ(image->pixelAt(100, 75), 0xFFFFFF00u);

    second->removeFromSuperview();
    core::RunLoop::main().drain();
    settle(*second);
    std::weak_ptr<AssOverlayView> gone = second;
    second.reset();
    core::RunLoop::main().drain();
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(internal::snapshot().hasLibrary);

    EXPECT_EQ(frameAfterTick(*first), nullptr);
    // The first view has had its initialisation, so a new path alone does not create the library
    // again.
    first->setSubtitlePath(ass("boxes.ass"));
    EXPECT_EQ(frameAfterTick(*first), nullptr) << "loads fail until an overlay initialises again";
}

// ---- Fonts --------------------------------------------------------------------------------------

struct FontCase {
    const char* label;
    bool atRoot, inFontsFolder, leftByEarlierRun;
    const char* expected; // "package", "documents" or "system"
};

class AssOverlayFont : public AssOverlay, public testing::WithParamInterface<FontCase> {};

// The package root wins and nothing is copied. A font found only in the fonts folder is copied to
// the documents directory, a copy already there is used as it is, and with no font at all the
// system one is chosen.
TEST_P(AssOverlayFont, SubtitleFontInPlaceOrCopiedToDocuments) {
    const auto& c = GetParam();
    std::filesystem::remove(package.file("subfont.ttf"));
    if (c.atRoot) std::filesystem::copy_file(kFont, package.file("subfont.ttf"));
    if (c.inFontsFolder) {
        std::filesystem::create_directory(package.file("fonts"));
        std::filesystem::copy_file(kFont, package.file("fonts/subfont.ttf"));
    }
    std::string copy = core::paths::join(core::paths::documentsDirectory(), "subfont.ttf");
    // Deliberately not a font: the text shows afterwards whether the file was overwritten.
    if (c.leftByEarlierRun) std::ofstream(copy) << "earlier";

    overlay(gfx::Rect(0, 0, 64, 36), ass("boxes.ass"));
    std::string chosen = internal::snapshot().defaultFontPath;
    std::string expected = std::string(c.expected) == "package"     ? package.file("subfont.ttf")
                           : std::string(c.expected) == "documents" ? copy
                                                                    : kFont;
    EXPECT_EQ(chosen, expected);
    // Has to come first, because the reused copy's case also has a font in the fonts folder and
    // would otherwise be expected to hold that font.
    if (c.leftByEarlierRun) {
        EXPECT_EQ(readAll(copy), "earlier") << "used unchanged";
    } else if (c.inFontsFolder && !c.atRoot) {
        EXPECT_EQ(readAll(copy), readAll(kFont));
    } else {
        EXPECT_FALSE(std::filesystem::exists(copy)) << "nothing copied";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AssOverlayFont,
                         testing::Values(FontCase{"AtRootInPlace", true, true, false, "package"},
                                         FontCase{"FontsFolderCopied", false, true, false, "documents"},
                                         FontCase{"EarlierCopyReused", false, true, true, "documents"},
                                         FontCase{"NoneFallsBackToSystem", false, false, false, "system"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(AssOverlay, FontsDirectoryPendingThenChanged) {
    test::TempDir fonts;
    std::filesystem::copy_file(kSerifFont, fonts.file("DejaVuSerif.ttf"));

    auto plain = overlay(gfx::Rect(0, 0, 640, 360), ass("serif.ass"));
    // Neither overlay is given a time, so every frame here is drawn at 0 and only the font can
    // make the pixels differ.
    auto sans = frameAfterTick(*plain);
    ASSERT_NE(sans, nullptr);
    plain->setFontsDir(fonts.path()); // applied at once, and the subtitle reloaded with it
    auto serif = frameAfterTick(*plain);
    ASSERT_NE(serif, nullptr);
    EXPECT_NE(std::vector<uint32_t>(sans->pixels(), sans->pixels() + 640 * 360),
              std::vector<uint32_t>(serif->pixels(), serif->pixels() + 640 * 360));
    // Ends the first overlay completely, so that the second goes through an initialisation of its
    // own with its fonts directory already set.
    plain->removeFromSuperview();
    core::RunLoop::main().drain();
    settle(*plain);
    plain.reset();

    // Set before the first layout, it waits for initialisation.
    auto pending = AssOverlayView::make(gfx::Rect(0, 0, 640, 360));
    pending->setFontsDir(fonts.path());
    pending->setSubtitlePath(ass("serif.ass"));
    window->addSubview(pending);
    window->layoutPass();
    settle(*pending);
    auto again = frameAfterTick(*pending);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(again->pixels(), again->pixels() + 640 * 360),
              std::vector<uint32_t>(serif->pixels(), serif->pixels() + 640 * 360));
}

} // namespace

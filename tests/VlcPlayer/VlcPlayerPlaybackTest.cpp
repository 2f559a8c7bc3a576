// The player view over the real libVLC: committed fixtures, HTTP on loopback, the compositor and a
// real bundle.
#include "VlcPlayer/VlcPlayerView.h"
#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/media/LoopbackServer.h"
#include "tests/support/BundleRun.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The longest a wait may last, not a fixed delay.
constexpr double patience = 20; // seconds of real time

struct Event {
    std::string name;
    core::Value body;
};

std::string fixtureUrl(const std::string& name) {
    return core::Url::fromPath(test::fixturePath("media/" + name)).absoluteString();
}

// Reads red from bits 16 to 23, green from 8 to 15 and blue from the lowest 8, and ignores the top
// byte. The wide margins allow for the colour shifts of video decoding: 0x20C820 passes with green
// 200 and the others 32.
bool isGreen(std::uint32_t p) {
    return (p >> 8 & 255) > 150 && (p >> 16 & 255) < 80 && (p & 255) < 80;
}

class VlcPlayerPlaybackTest : public testing::Test {
protected:
    // Each handler copies its name into a std::string of its own, as it outlives the loop. All
    // five append to one list, so the order between different events is kept as well.
    void SetUp() override {
        for (auto [name, setter] : {std::pair{"onVlcLoad", &VlcPlayerView::setOnVlcLoad},
                                    {"onVlcProgress", &VlcPlayerView::setOnVlcProgress},
                                    {"onVlcBuffer", &VlcPlayerView::setOnVlcBuffer},
                                    {"onVlcEnd", &VlcPlayerView::setOnVlcEnd},
                                    {"onVlcError", &VlcPlayerView::setOnVlcError}})
            (view.get()->*setter)([this, name = std::string(name)](core::Object body) {
                events.push_back({name, core::Value(std::move(body))});
            });
        // The view plays only while it is in a window, so it joins one before a test sets a
        // source.
        window->addSubview(view);
    }
    void TearDown() override { view->removeFromSuperview(); }

    std::vector<core::Value> named(const std::string& name) const {
        std::vector<core::Value> out;
        for (const auto& e : events)
            if (e.name == name) out.push_back(e.body);
        return out;
    }
    // Returns at once if such an event is already in the list, so a test that waits twice for the
    // same name must clear events in between.
    bool waitFor(const std::string& name) {
        return core::RunLoop::main().runUntil([&] { return !named(name).empty(); }, patience);
    }
    // The body must hold the list, and each entry a string name, since the lookups are
    // dereferenced unchecked.
    std::vector<std::string> trackNames(const core::Value& load, const char* list) const {
        std::vector<std::string> out;
        for (const auto& t : *load.get(list)->asArray())
            out.push_back(*t.get("name")->asString());
        return out;
    }

    std::shared_ptr<ui::Window> window = ui::Window::make(gfx::Rect(0, 0, 320, 320));
    std::shared_ptr<VlcPlayerView> view = VlcPlayerView::make(gfx::Rect(0, 0, 320, 320));
    std::vector<Event> events;
};

// Matches a part of the name, because libVLC may add to a track's title, for instance its
// language.
bool contains(const std::vector<std::string>& names, const std::string& part) {
    for (const auto& n : names)
        if (n.find(part) != std::string::npos) return true;
    return false;
}

TEST_F(VlcPlayerPlaybackTest, PlaysAFilmToItsEndWithLoadProgressAndEnd) {
    view->setSource(core::Object{{"uri", fixtureUrl("clip.mkv")}});
    ASSERT_TRUE(waitFor("onVlcEnd"));

    ASSERT_EQ(named("onVlcLoad").size(), 1u);
    const core::Value load = named("onVlcLoad")[0];
    EXPECT_NEAR(*load.get("duration")->asNumber(), 3.008, 0.1);
    auto audio = trackNames(load, "audioTracks");
    EXPECT_EQ(audio.size(), 3u) << "libVLC lists \"no track\" first";
    EXPECT_TRUE(contains(audio, "Main"));
    EXPECT_TRUE(contains(audio, "Commentary"));
    EXPECT_TRUE(contains(trackNames(load, "textTracks"), "Captions"));

    auto buffer = named("onVlcBuffer");
    // The first and last events are pinned, not the number between them, which depends on how
    // often libVLC buffers.
    ASSERT_GE(buffer.size(), 2u);
    EXPECT_EQ(buffer.front(), core::Value(core::Object{{"isBuffering", true}}));
    EXPECT_EQ(buffer.back(), core::Value(core::Object{{"isBuffering", false}}));

    auto progress = named("onVlcProgress");
    ASSERT_GE(progress.size(), 3u);
    EXPECT_GT(*progress.back().get("currentTime")->asNumber(), 1.0);
    EXPECT_TRUE(named("onVlcError").empty());

    // Progress comes every half second, so 1.2 seconds leave room for two more events if the timer
    // were still running. The condition that is never true makes the loop run for the whole time.
    const auto atEnd = progress.size();
    core::RunLoop::main().runUntil([] { return false; }, 1.2);
    EXPECT_EQ(named("onVlcProgress").size(), atEnd) << "no progress after the end";
}

TEST_F(VlcPlayerPlaybackTest, StartsAtTheStartPosition) {
    view->setSource(core::Object{{"uri", fixtureUrl("clip.mkv")}, {"startPosition", 2}});
    ASSERT_TRUE(waitFor("onVlcEnd"));
    // Progress after the load either still reads the start of the film or the position sought; a
    // film played from its start would pass through one second on its way.
    bool loaded = false, sought = false;
    for (const auto& e : events) {
        if (e.name == "onVlcLoad") loaded = true;
        // Progress runs from the moment the source is set, so what comes before the load event
        // says nothing about the seek.
        if (e.name != "onVlcProgress" || !loaded) continue;
        const double t = *e.body.get("currentTime")->asNumber();
        // The limit of 1.9 lets the seek to 2 land up to a tenth of a second early.
        EXPECT_TRUE(t < 0.5 || t >= 1.9) << t;
        sought = sought || t >= 1.9;
    }
    EXPECT_TRUE(sought);
}

TEST_F(VlcPlayerPlaybackTest, MissingAndCorruptFilesGiveTheErrorEvent) {
    for (std::string name : {"missing.mkv", "corrupt.mkv"}) {
        // Without this the second wait would be satisfied by the first file's error.
        events.clear();
        view->setSource(core::Object{{"uri", fixtureUrl(name)}});
        ASSERT_TRUE(waitFor("onVlcError")) << name;
        EXPECT_EQ(named("onVlcError")[0], core::Value(core::Object{{"error", "VLCMediaPlayerStateError"}}));
        EXPECT_TRUE(named("onVlcLoad").empty()) << name;
        EXPECT_TRUE(named("onVlcEnd").empty()) << name;
    }
}

TEST_F(VlcPlayerPlaybackTest, PlaysOverHttpWithTheSourcesHeaders) {
    test::LoopbackServer server;
    server.serveFile("/films/clip.mkv", test::fixturePath("media/clip.mkv"), "video/x-matroska");
    // The lower-case "user-agent" must still replace libVLC's own agent, which shows that header
    // names are matched without regard to case.
    view->setSource(core::Object{{"uri", server.url("/films/clip.mkv")},
                                 {"headers", core::Object{{"user-agent", "VornTest/3"},
                                                          {"Referer", "https://vorn.example/shelf"},
                                                          {"X-Vorn-Session", "abc123"}}}});
    ASSERT_TRUE(waitFor("onVlcLoad"));
    EXPECT_NEAR(*named("onVlcLoad")[0].get("duration")->asNumber(), 3.008, 0.1);
    // Stops the test before front() is called on an empty list. There may be several requests, and
    // the first one already has to carry the headers.
    ASSERT_FALSE(server.headerValues("User-Agent").empty());
    EXPECT_EQ(server.headerValues("User-Agent").front(), "VornTest/3");
    EXPECT_EQ(server.headerValues("Referer").front(), "https://vorn.example/shelf");
    EXPECT_EQ(server.headerValues("X-Vorn-Session").front(), "abc123");
}

TEST_F(VlcPlayerPlaybackTest, AFrameOfTheVideoShowsInTheWindow) {
    view->setFill(true);
    view->setSource(core::Object{{"uri", fixtureUrl("clip.mkv")}});
    ASSERT_TRUE(waitFor("onVlcLoad"));
    // Filling the square view leaves only the green middle of the frame, from edge to edge.
    ASSERT_TRUE(core::RunLoop::main().runUntil(
        [&] {
            // A fresh snapshot on each pass, since the load event may come before the first frame
            // is on screen. The points near the left and top edges rule out the red band and the
            // letterbox, which the centre alone would not.
            auto shot = window->snapshot();
            return isGreen(shot->pixelAt(160, 160)) && isGreen(shot->pixelAt(5, 160)) &&
                   isGreen(shot->pixelAt(160, 5));
        },
        patience));

    view->setFill(false); // the whole frame, letterboxed: the red band on the left, black above
    auto shot = window->snapshot();
    // The mask drops the top byte, so only the colour has to be black.
    EXPECT_EQ(shot->pixelAt(160, 20) & 0xffffff, 0u);
    // The shift binds tighter than the mask, so this is the red channel.
    EXPECT_GT(shot->pixelAt(10, 160) >> 16 & 255, 180u);
}

TEST(VlcPlayerBundle, TheScriptPlaysHearsTheEventsAndSeeks) {
    // CLIP is a placeholder for the fixture's URL. The script seeks to 2.2 but accepts progress
    // from 2.0 on, which leaves room for a seek that lands slightly early, and its label records
    // each stage for the test to read.
    const std::string bundle = R"js(
        vorn.registerApp("main", ({ rootTag }) => {
            const label = vorn.createView("Text", { text: "waiting" });
            let sought = false;
            const player = vorn.createView("VlcPlayer", {
                frame: { x: 0, y: 0, width: 320, height: 180 },
                source: { uri: "CLIP" },
                onVlcLoad: (e) => {
                    vorn.updateView(label, { text: "loaded " + e.duration.toFixed(1) + " " + e.audioTracks.length });
                    vorn.callViewManager("VlcPlayer", "seek", e.target, 2.2);
                },
                onVlcProgress: (e) => {
                    if (!sought && e.currentTime >= 2.0) {
                        sought = true;
                        vorn.updateView(label, { text: "sought" });
                    }
                },
                onVlcEnd: () => vorn.updateView(label, { text: sought ? "ended after seeking" : "ended" }),
            });
            vorn.setChildren(rootTag, [player, label]);
        });
    )js";
    test::BundleRun run(test::replaceAll(bundle, "CLIP", fixtureUrl("clip.mkv")), gfx::Rect(0, 0, 640, 360));
    // The label is child 1 because the script passes [player, label]. It is looked up on every
    // call and may be null until the script has built its views.
    auto label = [&] { return run.child<ui::Label>(1); };
    std::vector<std::string> seen;
    ASSERT_TRUE(core::RunLoop::main().runUntil(
        [&] {
            auto l = label();
            // Adds a text only when it differs from the last one, so repeated polls of the same
            // label count once.
            if (l && (seen.empty() || seen.back() != l->text())) seen.push_back(l->text());
            // Accepts both endings, so a seek that did not work fails below on the text and not
            // here on a timeout.
            return l && l->text().starts_with("ended");
        },
        patience));
    // "3.0" is 3.008 with one decimal, and the 3 after it counts the audio entries: "no track" and
    // two real ones.
    EXPECT_EQ(seen, (std::vector<std::string>{"waiting", "loaded 3.0 3", "sought", "ended after seeking"}));
    ASSERT_NE(run.child<VlcPlayerView>(0), nullptr);
}

} // namespace
} // namespace vorn

// The player view over the real libVLC: committed fixtures, HTTP on loopback, the compositor and a
// real bundle.
#include "VlcPlayer/VlcPlayerView.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/media/LoopbackServer.h"
#include "tests/support/BundleRun.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// An upper bound, not a delay: runUntil returns once its predicate holds, so a wait that succeeds
// takes only as long as the film needs.
constexpr double patience = 20; // seconds of real time

// One callback of the view under its prop name, with the body it carried.
struct Event {
    std::string name;
    core::Value body;
};

std::string fixtureUrl(const std::string& name) {
    return core::Url::fromPath(test::fixturePath("media/" + name)).absoluteString();
}

// Pixels hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. The limits are wide
// because decoded video does not give back exact colours: 0xff10c010 passes with green 192 and red
// and blue 16.
bool isGreen(std::uint32_t p) {
    return (p >> 8 & 255) > 150 && (p >> 16 & 255) < 80 && (p & 255) < 80;
}

std::string fixture(const std::string& name) {
    return test::fixturePath("media/" + name);
}

bool isWhite(std::uint32_t p) {
    return (p >> 16 & 255) > 200 && (p >> 8 & 255) > 200 && (p & 255) > 200;
}

// Masks the alpha byte away and, unlike isWhite, allows no tolerance: 0x010101 does not count.
bool isBlack(std::uint32_t p) {
    return (p & 0xffffff) == 0;
}

// Where libVLC's subtitle text shows in a snapshot: its white pixels within a rectangle.
struct TextMark {
    int white = 0;
    int black = 0; // black pixels among the text: a background box
    // The lowest row with a white pixel; -1 when there is none.
    int bottom = -1;
};

// The rectangle is half open, so column x1 and row y1 are left out, and it has to lie within the
// image.
TextMark markIn(const gfx::Image& shot, int x0, int y0, int x1, int y1) {
    TextMark mark;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t p = shot.pixelAt(x, y);
            if (isWhite(p)) {
                ++mark.white;
                // Rows run from top to bottom, so the last write is the lowest row.
                mark.bottom = y;
            }
            // Counts black anywhere in the rectangle, text or not, which is why a test compares it
            // with a run that has no box.
            mark.black += isBlack(p);
        }
    return mark;
}

// Puts the five events of the view in one list. A test sets a source, turns the main run loop
// until an event it waits for is there, and then reads the list.
class VlcPlayerPlaybackTest : public testing::Test {
protected:
    void SetUp() override {
        // Naming std::pair in the first entry gives the list its element type; the other entries
        // convert to it, so the setters must share one signature.
        for (auto [name, setter] : {std::pair{"onVlcLoad", &VlcPlayerView::setOnVlcLoad},
                                    {"onVlcProgress", &VlcPlayerView::setOnVlcProgress},
                                    {"onVlcBuffer", &VlcPlayerView::setOnVlcBuffer},
                                    {"onVlcEnd", &VlcPlayerView::setOnVlcEnd},
                                    {"onVlcError", &VlcPlayerView::setOnVlcError}})
            (view.get()->*setter)([this, name = std::string(name)](core::Object body) {
                // A single list keeps the order between events of different names, which the start
                // position test depends on.
                events.push_back({name, core::Value(std::move(body))});
            });
        window->addSubview(view);
    }
    // Runs while the members are still alive, so the view leaves the window before the event list
    // goes.
    void TearDown() override { view->removeFromSuperview(); }

    // Copies in order of arrival: [0] is the first event of that name and size() is how often it
    // came. Events that arrive later do not change the answer.
    std::vector<core::Value> named(const std::string& name) const {
        std::vector<core::Value> out;
        for (const auto& e : events)
            if (e.name == name) out.push_back(e.body);
        return out;
    }
    // An event already in the list satisfies the wait at once, so a test that loads several
    // sources clears the list before each.
    bool waitFor(const std::string& name) {
        return core::RunLoop::main().runUntil([&] { return !named(name).empty(); }, patience);
    }
    // Plays the source to its end (or error) and answers the most subtitle text seen in that part
    // of the window.
    TextMark playAndMarkText(core::Object source, gfx::Rect region) {
        // The "onVlcEnd" of an earlier source would otherwise stop the wait on its first turn.
        events.clear();
        view->setSource(std::move(source));
        TextMark most;
        core::RunLoop::main().runUntil(
            [&] {
                // Captions show for only part of a film, so the window is looked at on every turn
                // instead of at one chosen moment.
                const TextMark mark = markIn(*window->snapshot(), int(region.minX()), int(region.minY()),
                                             int(region.maxX()), int(region.maxY()));
                // White pixels decide, and the black count and bottom row come from that same
                // snapshot, so the three values describe one picture.
                if (mark.white > most.white) most = mark;
                // An error ends the wait too, which saves the full patience on a source that
                // fails. The caller has to check for it separately.
                return !named("onVlcEnd").empty() || !named("onVlcError").empty();
            },
            patience);
        // Without any white pixel this is the empty mark, with a bottom of -1.
        return most;
    }
    // Expects the list to be there as an array and each entry to have a string name; nothing here
    // checks for their absence.
    std::vector<std::string> trackNames(const core::Value& load, const char* list) const {
        std::vector<std::string> out;
        for (const auto& t : *load.get(list)->asArray())
            out.push_back(*t.get("name")->asString());
        return out;
    }

    std::shared_ptr<ui::Window> window = ui::Window::make(gfx::Rect(0, 0, 320, 320));
    // Fills the window from its origin, so a point in the view is the same point in the window's
    // snapshot.
    std::shared_ptr<VlcPlayerView> view = VlcPlayerView::make(gfx::Rect(0, 0, 320, 320));
    std::vector<Event> events;
};

// Looks for a part of the name, since libVLC may put more than the track's own title into it.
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
    // Durations and times in the events are seconds.
    EXPECT_NEAR(*load.get("duration")->asNumber(), 3.008, 0.1);
    auto audio = trackNames(load, "audioTracks");
    EXPECT_EQ(audio.size(), 3u) << "libVLC lists \"no track\" first";
    EXPECT_TRUE(contains(audio, "Main"));
    EXPECT_TRUE(contains(audio, "Commentary"));
    EXPECT_TRUE(contains(trackNames(load, "textTracks"), "Captions"));

    auto buffer = named("onVlcBuffer");
    ASSERT_GE(buffer.size(), 2u);
    // Between the first and the last event buffering may start and stop again; what counts is that
    // it begins on and finishes off.
    EXPECT_EQ(buffer.front(), core::Value(core::Object{{"isBuffering", true}}));
    EXPECT_EQ(buffer.back(), core::Value(core::Object{{"isBuffering", false}}));

    auto progress = named("onVlcProgress");
    ASSERT_GE(progress.size(), 3u);
    // A loose bound, as progress comes at intervals and the last report can fall short of the full
    // 3.008 seconds.
    EXPECT_GT(*progress.back().get("currentTime")->asNumber(), 1.0);
    EXPECT_TRUE(named("onVlcError").empty());

    const auto atEnd = progress.size();
    // A predicate that never holds makes this a plain wait with the run loop turning, long enough
    // for a progress timer left running to add an event.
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
        // Reports from before the load say nothing about the seek and are passed over.
        if (e.name != "onVlcProgress" || !loaded) continue;
        const double t = *e.body.get("currentTime")->asNumber();
        // With a start at 2, readings of 0.2 and 2.1 pass and 1.0 fails. The lower limit of 1.9
        // lets the seek land slightly early.
        EXPECT_TRUE(t < 0.5 || t >= 1.9) << t;
        sought = sought || t >= 1.9;
    }
    // Without this, a film whose reports all stayed below half a second would pass the loop.
    EXPECT_TRUE(sought);
}

TEST_F(VlcPlayerPlaybackTest, MissingAndCorruptFilesGiveTheErrorEvent) {
    // Both names go through the same view, so the second round also shows that a view that has
    // failed takes a new source.
    for (std::string name : {"missing.mkv", "corrupt.mkv"}) {
        // Otherwise the error of the first file would answer the wait for the second.
        events.clear();
        view->setSource(core::Object{{"uri", fixtureUrl(name)}});
        ASSERT_TRUE(waitFor("onVlcError")) << name;
        // The text is the same whether the file is absent or unreadable.
        EXPECT_EQ(named("onVlcError")[0], core::Value(core::Object{{"error", "VLCMediaPlayerStateError"}}));
        EXPECT_TRUE(named("onVlcLoad").empty()) << name;
        EXPECT_TRUE(named("onVlcEnd").empty()) << name;
    }
}

TEST_F(VlcPlayerPlaybackTest, PlaysOverHttpWithTheSourcesHeaders) {
    test::LoopbackServer server;
    server.serveFile("/films/clip.mkv", test::fixturePath("media/clip.mkv"), "video/x-matroska");
    view->setSource(core::Object{{"uri", server.url("/films/clip.mkv")},
                                 {"headers", core::Object{{"user-agent", "VornTest/3"},
                                                          {"Referer", "https://vorn.example/shelf"},
                                                          {"X-Vorn-Session", "abc123"}}}});
    ASSERT_TRUE(waitFor("onVlcLoad"));
    // Getting the duration means the film was opened over HTTP, so its requests have reached the
    // server and their headers can be read.
    EXPECT_NEAR(*named("onVlcLoad")[0].get("duration")->asNumber(), 3.008, 0.1);
    // Calling front() on an empty list is undefined, so the test stops here if no such header
    // came. The source spells the name in lower case; HTTP header names ignore case.
    ASSERT_FALSE(server.headerValues("User-Agent").empty());
    EXPECT_EQ(server.headerValues("User-Agent").front(), "VornTest/3");
    EXPECT_EQ(server.headerValues("Referer").front(), "https://vorn.example/shelf");
    EXPECT_EQ(server.headerValues("X-Vorn-Session").front(), "abc123");
}

TEST_F(VlcPlayerPlaybackTest, AFrameOfTheVideoShowsInTheWindow) {
    // The 160 x 90 picture grows by 320 / 90 to about 569 x 320, so some 124 columns fall away on
    // either side and the coloured bands with them.
    view->setFill(true);
    view->setSource(core::Object{{"uri", fixtureUrl("clip.mkv")}});
    ASSERT_TRUE(waitFor("onVlcLoad"));
    // Filling the square view leaves only the green middle of the frame, from edge to edge.
    ASSERT_TRUE(core::RunLoop::main().runUntil(
        [&] {
            // The load event may come before the first picture is drawn, so the pixels themselves
            // are waited for.
            auto shot = window->snapshot();
            return isGreen(shot->pixelAt(160, 160)) && isGreen(shot->pixelAt(5, 160)) &&
                   isGreen(shot->pixelAt(160, 5));
        },
        patience));

    view->setFill(false); // the whole frame, letterboxed: the red band on the left, black above
    // No turn of the run loop lies between the change and this snapshot, so the new layout has to
    // show at once. The picture is now 320 x 180 with 70 black rows above and below: row 20 is in
    // the band, row 160 in the picture.
    auto shot = window->snapshot();
    EXPECT_EQ(shot->pixelAt(160, 20) & 0xffffff, 0u);
    // The shift binds tighter than the mask, so this is the red byte. Column 10 is column 5 of the
    // video.
    EXPECT_GT(shot->pixelAt(10, 160) >> 16 & 255, 180u);
}

// A server that wants the token on every request, and what it serves for the streaming cases.
class StreamingServer {
public:
    StreamingServer() {
        server.requireHeader("X-Token", token);
        for (const char* name : {"seg0.ts", "seg1.ts", "seg0.aes.ts", "seg1.aes.ts"})
            server.serveFile(std::string("/hls/") + name, fixture(std::string("hls/") + name), "video/mp2t");
        server.serveFile("/keys/film.key", fixture("hls/key.bin"), "application/octet-stream");
        // The first segment is named relative to the playlist and the second by its full URL, so
        // both forms are followed with the headers. The full URL depends on this server, so the
        // text is put together here.
        const std::string plain =
            "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n"
            "#EXTINF:1.0,\nseg0.ts\n#EXTINF:1.0,\n" +
            server.url("/hls/seg1.ts") + "\n#EXT-X-ENDLIST\n";
        server.serveText("/hls/index.m3u8", plain, "application/vnd.apple.mpegurl");
        // This playlist lies one folder deeper, so "../seg0.ts" leads back to /hls/seg0.ts.
        server.serveText("/hls/low/index.m3u8", replace(plain, "seg0.ts", "../seg0.ts"),
                         "application/x-mpegURL");
        server.serveText("/hls/high/index.m3u8", replace(plain, "seg0.ts", server.url("/hls/seg0.ts")),
                         "application/x-mpegURL");
        // One variant is relative and one absolute. Both end at the same two segments, so the
        // expected requests hold whichever variant libVLC picks.
        server.serveText("/hls/master.m3u8",
                         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=150000,RESOLUTION=96x54\nlow/index.m3u8\n"
                         "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=96x54\n" +
                             server.url("/hls/high/index.m3u8") + "\n",
                         "application/vnd.apple.mpegurl");
        // The key lies behind the token like everything else, so the segments can be decrypted
        // only if the key request carries the headers as well. The stated IV applies to both
        // segments; without one, HLS takes it from the sequence number.
        server.serveText("/hls/aes.m3u8",
                         "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n"
                         "#EXT-X-KEY:METHOD=AES-128,URI=\"" +
                             server.url("/keys/film.key") +
                             "\",IV=0x000102030405060708090a0b0c0d0e0f\n"
                             "#EXTINF:1.0,\nseg0.aes.ts\n#EXTINF:1.0,\nseg1.aes.ts\n#EXT-X-ENDLIST\n",
                         "application/vnd.apple.mpegurl");
        server.serveFile("/films/clip.mkv", fixture("clip.mkv"), "video/x-matroska");
        server.serveFile("/films/audio.ogg", fixture("audio.ogg"), "audio/ogg");
        server.serveFile("/films/subs.srt", fixture("subs.srt"), "application/x-subrip");
    }

    static std::string replace(std::string text, const std::string& from, const std::string& to) {
        return test::replaceAll(std::move(text), from, to);
    }
    // The token travels as a header and never in the URL.
    core::Object source(const std::string& path) const {
        return {{"uri", server.url(path)}, {"headers", core::Object{{"X-Token", token}}}};
    }

    // The HLS test also searches the log for this text, so it must be something no log line would
    // hold by chance.
    const std::string token = "tok-5e1f";
    test::LoopbackServer server;
};

TEST_F(VlcPlayerPlaybackTest, HlsPlaysToItsEndWithTheTokenOnEveryRequest) {
    // A playlist and the paths that playing it must request.
    struct Case {
        std::string playlist;
        std::vector<std::string> fetched;
    } cases[] = {
        {"/hls/index.m3u8", {"/hls/seg0.ts", "/hls/seg1.ts"}},
        {"/hls/aes.m3u8", {"/keys/film.key", "/hls/seg0.aes.ts", "/hls/seg1.aes.ts"}},
        {"/hls/master.m3u8", {"/hls/seg0.ts", "/hls/seg1.ts"}},
    };
    for (const auto& c : cases) {
        // A new server for each case starts its request counts at zero.
        StreamingServer origin;
        core::log::Capture log;
        events.clear();
        view->setSource(origin.source(c.playlist));
        // Waits for either outcome, so a playlist that fails is reported at the checks below and
        // not by a timeout.
        ASSERT_TRUE(core::RunLoop::main().runUntil(
            [&] { return !named("onVlcEnd").empty() || !named("onVlcError").empty(); }, patience))
            << c.playlist;
        EXPECT_TRUE(named("onVlcError").empty()) << c.playlist;
        EXPECT_EQ(named("onVlcLoad").size(), 1u) << c.playlist;
        // At least once, since a player is free to fetch a path again.
        for (const auto& path : c.fetched)
            EXPECT_GE(origin.server.requestCount(path), 1u) << c.playlist << " " << path;
        // Covers the playlists and the key along with the segments.
        for (const auto& request : origin.server.requests())
            EXPECT_EQ(request.header("X-Token"), origin.token) << c.playlist << " " << request.path;
        // The headers may hold secrets, so what is logged during playback must not contain them.
        for (const auto& text : log.texts())
            EXPECT_EQ(text.find(origin.token), std::string::npos) << text;
    }
}

TEST_F(VlcPlayerPlaybackTest, TheExtraAudioAndTheTextTracksAreFetchedWithTheHeaders) {
    StreamingServer origin;
    core::Object track;
    track.set("uri", origin.server.url("/films/subs.srt"));
    core::Array tracks;
    tracks.push_back(track);
    // Set before the source, so the subtitle file is known when the film is opened and the load
    // event can list it.
    view->setTextTracks(tracks);
    core::Object source = origin.source("/films/clip.mkv");
    source.set("audioUri", origin.server.url("/films/audio.ogg"));
    view->setSource(source);
    ASSERT_TRUE(waitFor("onVlcLoad"));
    const core::Value load = named("onVlcLoad")[0];
    // The clip's own three entries, "no track" included, and the extra audio.
    EXPECT_EQ(load.get("audioTracks")->asArray()->size(), 4u) << load.toJson();
    EXPECT_EQ(load.get("textTracks")->asArray()->size(), 3u) << load.toJson();
    for (const char* path : {"/films/clip.mkv", "/films/audio.ogg", "/films/subs.srt"})
        EXPECT_GE(origin.server.requestCount(path), 1u) << path;
    for (const auto& request : origin.server.requests())
        EXPECT_EQ(request.header("X-Token"), origin.token) << request.path;
    // The extra track is added after those of the film, so its id is the last.
    EXPECT_EQ(view->player()->currentAudioTrack(), view->player()->audioTrackIds().back())
        << "the extra audio plays";
}

TEST_F(VlcPlayerPlaybackTest, AMissingExtraAudioLeavesTheFilmOnItsFirstAudioTrack) {
    StreamingServer origin;
    // The same absence in two forms: a file URL with nothing behind it and an HTTP request that
    // the server does not fulfil.
    for (std::string audio : {core::Url::fromPath(fixture("missing.ogg")).absoluteString(),
                              origin.server.url("/films/missing.ogg")}) {
        events.clear();
        view->setSource(core::Object{{"uri", fixtureUrl("clip.mkv")}, {"audioUri", audio}});
        ASSERT_TRUE(waitFor("onVlcLoad")) << audio;
        const auto ids = view->player()->audioTrackIds();
        ASSERT_EQ(ids.size(), 3u) << audio;
        // The first id belongs to "no track", so ids[1] is the first one that can be heard.
        EXPECT_EQ(view->player()->currentAudioTrack(), ids[1]) << audio;
    }
}

TEST_F(VlcPlayerPlaybackTest, RedirectsOutOfHttpAndUntrustedCertificatesGiveTheErrorEvent) {
    test::LoopbackServer origin;
    test::LoopbackServer untrusted(test::LoopbackServer::Transport::UntrustedHttps);
    untrusted.serveFile("/clip.mkv", fixture("clip.mkv"), "video/x-matroska");
    // Other tests play this very file by its own URL, so an error here comes from the redirect and
    // not from the film.
    origin.redirect("/to-file", fixtureUrl("clip.mkv"));
    origin.redirect("/to-ftp",
                    "ftp://127.0.0.1:" + untrusted.url("").substr(untrusted.url("").rfind(':') + 1) + "/");
    // The certificate case comes with and without headers, as they must not change the outcome.
    const core::Object sources[] = {
        {{"uri", origin.url("/to-file")}},
        {{"uri", origin.url("/to-ftp")}},
        {{"uri", untrusted.url("/clip.mkv")}},
        {{"uri", untrusted.url("/clip.mkv")}, {"headers", core::Object{{"Authorization", "Bearer s3cret"}}}},
    };
    for (const auto& source : sources) {
        events.clear();
        view->setSource(source);
        ASSERT_TRUE(waitFor("onVlcError")) << core::Value(source).toJson();
        EXPECT_TRUE(named("onVlcLoad").empty()) << core::Value(source).toJson();
    }
    EXPECT_EQ(untrusted.requestCount(), 0u) << "nothing reached the server whose certificate is not trusted";
}

TEST_F(VlcPlayerPlaybackTest, FillOnAWideViewKeepsLibVlcsSubtitlesInThePicture) {
    // 160 x 90 video filling 480 x 120: only its middle 40 rows show, and the captions sit near its
    // bottom.
    view->setFrame(gfx::Rect(0, 0, 480, 120));
    // At 480 / 160 = 3 times its size the picture is 270 rows high, so 75 rows are cut off above
    // and below. Captions placed at the bottom of the whole picture would be lost.
    view->setFill(true);
    // Index 0 is the first real caption track here, while the lists in the load event start with
    // "no track".
    view->setSelectedSubtitleIndex(0);
    const TextMark seen = playAndMarkText({{"uri", fixtureUrl("clip.mkv")}}, gfx::Rect(0, 0, 480, 120));
    // playAndMarkText also returns after an error, so this tells a failed film from missing
    // captions.
    EXPECT_TRUE(named("onVlcError").empty());
    EXPECT_GT(seen.white, 20) << "subtitle text shows inside the view";
}

TEST_F(VlcPlayerPlaybackTest, TheSubtitleStyleShowsOnScreen) {
    // The video at twice its size with the embedded captions on, looked at in its green middle,
    // where the video has no white or black of its own.
    view->setFrame(gfx::Rect(0, 0, 320, 180));
    view->setSelectedSubtitleIndex(0);
    // Each call plays the whole clip again in real time with one style.
    auto captions = [&](core::Object style) {
        core::Object source{{"uri", fixtureUrl("clip.mkv")}};
        // With no style the key is left out altogether, so the plain run shows the defaults.
        if (!style.empty()) source.set("subtitleStyle", style);
        // Columns 40 to 240 of the window are columns 20 to 120 of the video.
        return playAndMarkText(source, gfx::Rect(40, 0, 240, 180));
    };
    const TextMark plain = captions({});
    const TextMark large = captions({{"scale", 300}});
    const TextMark raised = captions({{"margin", 30}});
    const TextMark boxed = captions({{"backgroundOpacity", 1}});
    // With no text in the plain run the comparisons below would mean nothing: three times zero is
    // zero and the bottom row is -1.
    ASSERT_GT(plain.white, 0);
    // Letters three times as wide and as high cover about nine times the area, so a factor of
    // three leaves room for thin strokes and clipping.
    EXPECT_GT(large.white, 3 * plain.white);
    // The margin amounts to 30 * 2 = 60 rows on screen; 40 are asked for, which leaves 20 for the
    // shape of the text.
    EXPECT_LT(raised.bottom, plain.bottom - 40) << "30 video pixels higher, twice the size on screen";
    EXPECT_GT(boxed.black, plain.black + 100) << "a black box behind the text";
}

TEST(VlcPlayerBundle, TheScriptPlaysHearsTheEventsAndSeeks) {
    // The label is how the script reports back: it writes each stage there for the test to read.
    // The seek to 2.2 leaves about 0.8 seconds of film in which a progress event can report 2.0 or
    // more.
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
    // Child 1 by the order given to setChildren. It is looked up on every turn because it does not
    // exist until the script has run.
    auto label = [&] { return run.child<ui::Label>(1); };
    std::vector<std::string> seen;
    ASSERT_TRUE(core::RunLoop::main().runUntil(
        [&] {
            auto l = label();
            // Adds a text only when it differs from the last one, so the list is the sequence of
            // stages without repeats.
            if (l && (seen.empty() || seen.back() != l->text())) seen.push_back(l->text());
            // Matches both endings, so a film that ended without seeking fails the comparison
            // below and does not run into the timeout.
            return l && l->text().starts_with("ended");
        },
        patience));
    // The second text is 3.008 rounded to one decimal, followed by the three audio entries.
    EXPECT_EQ(seen, (std::vector<std::string>{"waiting", "loaded 3.0 3", "sought", "ended after seeking"}));
    ASSERT_NE(run.child<VlcPlayerView>(0), nullptr);
}

} // namespace
} // namespace vorn

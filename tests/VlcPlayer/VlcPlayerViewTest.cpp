// The player view's algorithms against a test double of the media player.
#include "VlcPlayer/VlcPlayerView.h"
#include "VlcPlayer/VlcPlayerManager.h"
#include "platform/core/RunLoop.h"
#include "platform/script/UIManager.h"
#include "platform/ui/Window.h"
#include "tests/VlcPlayer/FakePlayer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

using media::PlayerState;
using Events = std::vector<std::pair<std::string, core::Object>>;

// Runs the view against the fake with time moved by hand, so nothing waits. The view starts
// outside the window; a test that needs playback calls joinWindow() itself.
class VlcPlayerViewTest : public testing::Test {
protected:
    void SetUp() override {
        // The factory keeps the options it is given and hands out the fixture's own fake, so the
        // test and the view share one player.
        view = VlcPlayerView::make(gfx::Rect(0, 0, 320, 180), [this](std::vector<std::string> options) {
            fake->createdWith = std::move(options);
            return fake;
        });
        for (auto [name, setter] : {std::pair{"onVlcLoad", &VlcPlayerView::setOnVlcLoad},
                                    {"onVlcProgress", &VlcPlayerView::setOnVlcProgress},
                                    {"onVlcBuffer", &VlcPlayerView::setOnVlcBuffer},
                                    {"onVlcEnd", &VlcPlayerView::setOnVlcEnd},
                                    {"onVlcError", &VlcPlayerView::setOnVlcError}})
            (view.get()->*setter)([this, name = std::string(name)](core::Object body) {
                events.emplace_back(name, std::move(body));
            });
    }
    // The view is let go while the rest of the fixture still exists: events is declared after view
    // and would otherwise be destroyed first, although the handlers write to it. The null check is
    // for tests that have already reset the view.
    void TearDown() override {
        if (view) view->removeFromSuperview();
        view.reset();
    }

    void joinWindow() { window->addSubview(view); }
    void play(core::Object source) { view->setSource(core::Value(std::move(source))); }
    // Gives the bodies as JSON text, so a comparison covers every member and its order.
    std::vector<std::string> named(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto& [n, body] : events)
            if (n == name) out.push_back(core::Value(body).toJson());
        return out;
    }
    std::size_t count(const std::string& name) const { return named(name).size(); }

    // Declared first, so that manual time is in place before the view exists and lasts until after
    // it is gone.
    test::ManualTime time;
    std::shared_ptr<test::FakePlayer> fake = std::make_shared<test::FakePlayer>();
    std::shared_ptr<ui::Window> window = ui::Window::make(gfx::Rect(0, 0, 640, 360));
    std::shared_ptr<VlcPlayerView> view;
    Events events;
};

TEST(VlcPlayerManager, RegistersThePropsEventsAndSeekUnderTheirRuntimeNames) {
    const auto* d = script::ViewManagerRegistry::shared().find("VlcPlayer");
    ASSERT_NE(d, nullptr);
    const std::pair<const char*, const char*> props[] = {
        {"source", "NSDictionary"},
        {"paused", "BOOL"},
        {"textTracks", "NSArray"},
        {"selectedAudioIndex", "NSInteger"},
        {"selectedSubtitleIndex", "NSInteger"},
        {"muted", "BOOL"},
        {"volume", "float"},
        {"fill", "BOOL"},
    };
    // Each type list must hold exactly one name. Events are told apart from plain props by isEvent
    // and share a single type.
    for (auto [name, type] : props) {
        const auto* p = d->findProp(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->typeNames, std::vector<std::string>{type}) << name;
        EXPECT_FALSE(p->isEvent) << name;
    }
    for (auto name : {"onVlcLoad", "onVlcProgress", "onVlcBuffer", "onVlcEnd", "onVlcError"}) {
        const auto* p = d->findProp(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_TRUE(p->isEvent) << name;
        EXPECT_EQ(p->typeNames, std::vector<std::string>{"BubblingEventBlock"}) << name;
    }
    // Eight props and five events. A new prop must be added to the lists above as well as to this
    // number.
    EXPECT_EQ(d->props.size(), 13u);
    ASSERT_EQ(d->methods.size(), 1u);
    EXPECT_EQ(d->methods[0].name, "seek");

    auto manager = d->makeManager();
    auto made = std::dynamic_pointer_cast<VlcPlayerView>(manager->view());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->frame(), gfx::Rect());

    // A prop the script clears with null gets what a fresh view has, not zero.
    std::string error;
    // Each value differs from a fresh view's, so the checks after clearing cannot pass unless the
    // null had an effect.
    const std::pair<const char*, core::Value> set[] = {
        {"volume", 0.25}, {"selectedSubtitleIndex", 2}, {"selectedAudioIndex", 1}, {"muted", true}};
    for (const auto& [name, value] : set)
        ASSERT_TRUE(d->findProp(name)->apply(*manager, *made, value, error));
    for (const auto& [name, value] : set)
        ASSERT_TRUE(d->findProp(name)->apply(*manager, *made, core::Value(), error)) << name;
    EXPECT_EQ(made->volume(), 1.0f);
    EXPECT_EQ(made->selectedSubtitleIndex(), -1);
    EXPECT_EQ(made->selectedAudioIndex(), -1);
    EXPECT_FALSE(made->muted());
}

TEST_F(VlcPlayerViewTest, IsABlackViewThatIsItsPlayersDelegateAndDrawable) {
    EXPECT_EQ(fake->createdWith, (std::vector<std::string>{"--no-osd", "--avcodec-hw=any"}));
    EXPECT_EQ(view->backgroundColor(), gfx::Color::black());
    EXPECT_EQ(fake->delegate(), view.get());
    EXPECT_EQ(fake->drawable(), view);

    // This is the last strong reference, as the fake holds the view weakly and the view never
    // joined the window, so the destructor runs here. It must stop the player and clear the
    // delegate, since the fake lives on.
    view.reset(); // teardown
    EXPECT_EQ(fake->stops, 1);
    EXPECT_EQ(fake->delegate(), nullptr);
    EXPECT_EQ(fake->drawable(), nullptr);
}

TEST_F(VlcPlayerViewTest, SourceOptionsComeInTheirOrder) {
    // User-Agent and Referer have libVLC options of their own, and other headers go through
    // http-add-header. X-Count is dropped because its value is a number and not a string.
    play({{"uri", "https://cdn.example/film.mkv"},
          {"headers", core::Object{{"User-Agent", "VornTV/2"},
                                   {"Referer", "https://vorn.example/"},
                                   {"Accept-Language", "fr-FR"},
                                   {"X-Count", 3},
                                   {"x-token", "t0k"}}},
          {"subtitleStyle", core::Object{{"scale", 1.75}, {"margin", -12.9}, {"backgroundOpacity", 0.5}}}});
    ASSERT_TRUE(fake->media());
    EXPECT_EQ(fake->media()->url().absoluteString(), "https://cdn.example/film.mkv");
    // Scale and margin are cut towards zero, 1.75 to 1 and -12.9 to -12, while opacity is rounded:
    // 0.5 * 255 = 127.5 gives 128. The caching option stands between the headers and the style.
    EXPECT_EQ(fake->media()->options(),
              (std::vector<std::string>{"--http-user-agent=VornTV/2", "--http-referrer=https://vorn.example/",
                                        "--http-add-header=Accept-Language: fr-FR",
                                        "--http-add-header=x-token: t0k", "--network-caching=1500",
                                        ":sub-text-scale=1", ":sub-margin=-12",
                                        ":freetype-background-color=0", ":freetype-background-opacity=128"}));
}

TEST_F(VlcPlayerViewTest, StyleNumbersThatAreNoIntegersOrNoOpacityAddNothing) {
    struct Case {
        core::Value opacity;
        std::vector<std::string> options;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    // Opacity is held to 1 before scaling, so 2 and infinity both give 255. Zero, negative, NaN
    // and non-number values add neither the colour nor the opacity option.
    const Case cases[] = {
        {0.5, {":freetype-background-color=0", ":freetype-background-opacity=128"}},
        {2, {":freetype-background-color=0", ":freetype-background-opacity=255"}},
        {inf, {":freetype-background-color=0", ":freetype-background-opacity=255"}},
        {0.002, {":freetype-background-color=0", ":freetype-background-opacity=1"}}, // 0.51 rounds up
        {0, {}},
        {-1, {}},
        {nan, {}},
        {"0.5", {}},
    };
    for (const auto& c : cases) {
        // Every case also carries a NaN scale and a margin of 1e12, too large for a 32-bit
        // integer. Both must be left out whatever the opacity is.
        play({{"uri", "file:///m.mkv"},
              {"subtitleStyle",
               core::Object{{"scale", nan}, {"margin", 1e12}, {"backgroundOpacity", c.opacity}}}});
        std::vector<std::string> want{"--network-caching=1500"};
        want.insert(want.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(fake->media()->options(), want) << c.opacity.toJson();
    }
}

TEST_F(VlcPlayerViewTest, ASourceWithoutAUsableUriChangesNothing) {
    joinWindow();
    play({{"uri", "file:///first.mkv"}});
    // Compared by pointer below, so even a new media object with the same URL would fail.
    const auto first = fake->media();
    const int plays = fake->plays;
    // In turn: an empty uri, one that is no string, one that does not parse, none at all, null,
    // and a bare string. The last is a valid URL, but a source has to be an object.
    for (core::Value bad : {core::Value(core::Object{{"uri", ""}}), core::Value(core::Object{{"uri", 7}}),
                            core::Value(core::Object{{"uri", "not a url"}}), core::Value(core::Object{}),
                            core::Value(), core::Value("file:///x.mkv")}) {
        view->setSource(bad);
        EXPECT_EQ(view->source(), bad) << "stored as received";
        EXPECT_EQ(fake->media(), first) << bad.toJson();
        EXPECT_EQ(fake->plays, plays) << bad.toJson();
    }
}

TEST_F(VlcPlayerViewTest, VolumeIsHeldToItsRangeAndMutingRestoresIt) {
    struct Step {
        const char* what;
        float value;
        float stored;
        int level;
    };
    // The steps run on one view, each starting from what the last one left. 0.125 gives 12.5,
    // rounded to level 13; muting sends 0 but keeps the stored 0.125, which is how unmuting finds
    // its way back to 13.
    const Step steps[] = {
        {"volume", 1.5f, 1.0f, 100},
        {"volume", 0.125f, 0.125f, 13},
        {"mute", 1, 0.125f, 0},
        {"unmute", 0, 0.125f, 13},
        {"volume", -3, 0, 0},
        {"volume", std::numeric_limits<float>::infinity(), 1, 100},
        {"volume", std::numeric_limits<float>::quiet_NaN(), 1, 100}, // no level: kept
    };
    for (const auto& s : steps) {
        // Made a std::string so that the text is compared and not the pointers.
        if (std::string(s.what) == "volume")
            view->setVolume(s.value);
        else
            view->setMuted(s.value != 0);
        EXPECT_EQ(view->volume(), s.stored) << s.what << " " << s.value;
        EXPECT_EQ(fake->level, s.level) << s.what << " " << s.value;
    }

    fake->audio = false; // no audio output yet: stored, applied at the next playing state
    // The call count is compared, not the level, to show that the player was not touched at all
    // while it had no audio.
    const int calls = fake->volumeCalls;
    view->setVolume(0.5f);
    EXPECT_EQ(fake->volumeCalls, calls);
    fake->audio = true;
    play({{"uri", "file:///m.mkv"}});
    fake->enter(PlayerState::Playing);
    EXPECT_EQ(fake->level, 50);
}

TEST_F(VlcPlayerViewTest, TrackIndicesCountRealTracksWhileTheLoadEventListsPositions) {
    // An index set on the view skips the entry with id -1: audio index 0 is id 3 and index 1 is id
    // 5. The index in the load event is the position in the whole list, where id 3 has index 1.
    fake->audioIds = {-1, 3, 5};
    fake->audioNames = {"Disable", "English", "French"};
    fake->subtitleIds = {-1, 7};
    fake->subtitleNames = {"Disable", "Captions"};
    fake->subtitleTrack = 7; // libVLC picked one by itself
    // Index 1 stands for id 5, but the fake keeps its initial track 1 until the playing state
    // applies the stored choice.
    view->setSelectedAudioIndex(1);
    EXPECT_EQ(fake->audioTrack, 1) << "no media yet: stored only";

    joinWindow();
    play({{"uri", "file:///m.mkv"}});
    // The length is in milliseconds, and the load event gives it as 3.008 seconds.
    fake->media()->setLength(3008);
    fake->enter(PlayerState::Buffering);
    fake->enter(PlayerState::Playing);
    EXPECT_EQ(fake->audioTrack, 5);
    EXPECT_EQ(fake->subtitleTrack, -1) << "the default -1 turns off what libVLC chose";
    ASSERT_EQ(count("onVlcLoad"), 1u);
    EXPECT_EQ(
        named("onVlcLoad")[0],
        R"({"duration":3.008,"audioTracks":[{"index":0,"vlcId":-1,"name":"Disable"},)"
        R"({"index":1,"vlcId":3,"name":"English"},{"index":2,"vlcId":5,"name":"French"}],)"
        R"("textTracks":[{"index":0,"vlcId":-1,"name":"Disable"},{"index":1,"vlcId":7,"name":"Captions"}]})");
    EXPECT_EQ(named("onVlcBuffer"),
              (std::vector<std::string>{R"({"isBuffering":true})", R"({"isBuffering":false})"}));

    struct Case {
        bool audio;
        std::int64_t index;
        int current;
    };
    // The cases build on each other. An index past the end changes nothing for either kind. A
    // negative one leaves the audio track as it is but turns subtitles off: -4 selects id -1.
    const Case cases[] = {{true, 0, 3},  {true, 2, 3},  {true, -1, 3},
                          {false, 0, 7}, {false, 1, 7}, {false, -4, -1}};
    for (const auto& c : cases) {
        if (c.audio)
            view->setSelectedAudioIndex(c.index);
        else
            view->setSelectedSubtitleIndex(c.index);
        EXPECT_EQ(c.audio ? fake->audioTrack : fake->subtitleTrack, c.current) << c.audio << " " << c.index;
    }

    // A list that is shorter on one side lists only the entries both have.
    fake->subtitleNames = {};
    // Removes the first source's load event, so that entry 0 below belongs to the new source.
    events.clear();
    play({{"uri", "file:///other.mkv"}});
    fake->enter(PlayerState::Playing);
    EXPECT_NE(named("onVlcLoad")[0].find(R"("textTracks":[])"), std::string::npos);
}

TEST_F(VlcPlayerViewTest, PlaysOnlyInAWindowAndPausesWhenLeavingIt) {
    // Outside a window the source is still loaded and the drawable stays set; only playback and
    // the progress timer wait.
    play({{"uri", "file:///m.mkv"}});
    EXPECT_EQ(fake->plays, 0);
    EXPECT_FALSE(view->hasProgressTimer());
    EXPECT_EQ(fake->drawable(), view);

    joinWindow();
    EXPECT_EQ(fake->plays, 1);
    EXPECT_TRUE(view->hasProgressTimer());
    EXPECT_EQ(fake->drawable(), view);

    // Leaving also takes the drawable away, and joining again has to restore it along with the
    // timer.
    view->removeFromSuperview();
    EXPECT_EQ(fake->pauses, 1);
    EXPECT_FALSE(view->hasProgressTimer());
    EXPECT_EQ(fake->drawable(), nullptr);

    joinWindow();
    EXPECT_EQ(fake->plays, 2) << "resumed on joining again";

    // Paused: leaving and joining does not play, and unpausing plays.
    view->setPaused(true);
    EXPECT_EQ(fake->pauses, 2);
    view->removeFromSuperview();
    joinWindow();
    EXPECT_EQ(fake->plays, 2);
    view->setPaused(false);
    EXPECT_EQ(fake->plays, 3);
    view->setPaused(false);
    EXPECT_EQ(fake->plays, 3) << "already playing";

    // A source set while paused waits for unpausing.
    view->setPaused(true);
    // The view is in the window here, so only the paused prop holds playback back.
    play({{"uri", "file:///n.mkv"}});
    EXPECT_EQ(fake->plays, 3);
}

TEST_F(VlcPlayerViewTest, ProgressComesEveryHalfSecondFromTheSourceUntilTheEnd) {
    joinWindow();
    play({{"uri", "file:///m.mkv"}});
    // Progress reports the player's clock in seconds: 1250 ms becomes 1.25.
    fake->timeMs = 1250;
    // Two quarter steps show that the first event comes after a full half second and not at the
    // start. The 1.0 that follows adds two more, for three in all.
    time.advance(0.25);
    EXPECT_EQ(count("onVlcProgress"), 0u);
    time.advance(0.25);
    EXPECT_EQ(named("onVlcProgress"), std::vector<std::string>{R"({"currentTime":1.25})"})
        << "before any load";
    time.advance(1.0);
    EXPECT_EQ(count("onVlcProgress"), 3u);
    EXPECT_EQ(count("onVlcLoad"), 0u);

    fake->enter(PlayerState::Playing);
    fake->enter(PlayerState::Ended);
    EXPECT_EQ(named("onVlcEnd"), std::vector<std::string>{"{}"});
    time.advance(2.0);
    EXPECT_EQ(count("onVlcProgress"), 3u) << "none after the end";

    // Playing the same media again sends no second load event; a new source restarts progress.
    fake->enter(PlayerState::Playing);
    EXPECT_EQ(count("onVlcLoad"), 1u);
    play({{"uri", "file:///n.mkv"}});
    time.advance(0.5);
    EXPECT_EQ(count("onVlcProgress"), 4u);

    fake->enter(PlayerState::Error);
    EXPECT_EQ(named("onVlcError"), std::vector<std::string>{R"({"error":"VLCMediaPlayerStateError"})"});
    for (auto s : {PlayerState::Opening, PlayerState::Paused, PlayerState::Stopped})
        fake->enter(s);
    // Four progress events, one load, one end and one error make seven. The other two are the
    // isBuffering false events, one for each time Playing was entered.
    EXPECT_EQ(events.size(), 9u) << "other states send nothing";
}

TEST_F(VlcPlayerViewTest, FillCropsToTheViewsRoundedSize) {
    struct Case {
        gfx::Size size;
        std::optional<std::string> crop;
    };
    // Sides are rounded for the crop, 320.5 to 321 and 180.4 to 180, but a side below 1 gives no
    // crop, even though 0.5 and 0.99 would round to 1.
    const Case cases[] = {{{320.5, 180.4}, "321:180"},
                          {{1, 1}, "1:1"},
                          {{0.5, 100}, std::nullopt},
                          {{100, 0.99}, std::nullopt}};
    view->setFill(true);
    for (const auto& c : cases) {
        view->setFrame(gfx::Rect({0, 0}, c.size));
        // The crop follows the view's size in layout, so layout has to run before the check.
        view->layoutIfNeeded();
        EXPECT_EQ(fake->crop, c.crop) << c.size.width << "x" << c.size.height;
    }
    view->setFrame(gfx::Rect(0, 0, 320.5, 180.4));
    view->setFill(false);
    EXPECT_EQ(fake->crop, std::nullopt);
}

TEST_F(VlcPlayerViewTest, SeekGoesToWholeMillisecondsAndNowhereForNumbersWithoutSome) {
    // Without media the seek is dropped, not kept for later: the list checked at the end does not
    // hold 5000.
    view->seekToSeconds(5);
    EXPECT_TRUE(fake->seeks.empty()) << "no media";
    play({{"uri", "file:///m.mkv"}});
    const double inf = std::numeric_limits<double>::infinity();
    // Milliseconds are cut towards zero: 12345.6 gives 12345 and -1.9 gives -1. 2147483500 still
    // fits a 32-bit integer, whose largest value is 2147483647; 2147484000 does not, nor does its
    // negative, and such numbers are dropped like NaN and the infinities.
    for (double s : {12.3456, -0.0019, 2147483.5, std::numeric_limits<double>::quiet_NaN(), inf, -inf,
                     2147484.0, -2147484.0, 1e300})
        view->seekToSeconds(s);
    EXPECT_EQ(fake->seeks, (std::vector<std::int64_t>{12345, -1, 2147483500}));
}

TEST_F(VlcPlayerViewTest, TheManagersSeekActsInAUIBlockOnTheViewOfItsTag) {
    auto manager = script::ViewManagerRegistry::shared().find("VlcPlayer")->makeManager();
    auto ui = script::UIManager::make();
    manager->setUIManager(ui);
    ui->viewRegistry().add(1, view);
    // Tag 2 is a view of another class and tag 99 is not registered. A seek on either must do
    // nothing.
    ui->viewRegistry().add(2, ui::View::make());
    // Needed because a view without media ignores seeks.
    play({{"uri", "file:///m.mkv"}});

    auto& vlc = dynamic_cast<VlcPlayerManager&>(*manager);
    vlc.seek(1, 12.3456);
    vlc.seek(2, 3);
    vlc.seek(99, 4);
    EXPECT_TRUE(fake->seeks.empty()) << "not at once";
    // The seeks wait in blocks on the main run loop, and this runs them. Only the one for tag 1
    // reaches the player.
    core::RunLoop::main().drain();
    EXPECT_EQ(fake->seeks, std::vector<std::int64_t>{12345});
}

TEST_F(VlcPlayerViewTest, TheStartPositionIsSoughtAfterTheLoadEventAndOnlyForItsSource) {
    joinWindow();
    std::vector<std::int64_t> seeksAtLoad;
    // Replaces the fixture's load handler, so events holds no loads in this test. The copy records
    // which seeks had been made by the time of the load event.
    view->setOnVlcLoad([&](core::Object) { seeksAtLoad = fake->seeks; });

    play({{"uri", "file:///a.mkv"}, {"startPosition", 30}});
    EXPECT_EQ(view->pendingStartSeconds(), 30);
    // A new source resets the pending start even if it has none itself, or b would begin at 30
    // seconds.
    play({{"uri", "file:///b.mkv"}}); // replaces a before it played
    EXPECT_EQ(view->pendingStartSeconds(), 0);
    fake->enter(PlayerState::Playing);
    EXPECT_TRUE(fake->seeks.empty()) << "b does not jump to a's position";

    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    // Minus five is finite and in range, so seekToSeconds() would take it, but a start position
    // must not be negative. 1e12 seconds is far too large once turned into milliseconds.
    for (double bad : {nan, inf, -inf, -5.0, 1e12}) {
        play({{"uri", "file:///c.mkv"}, {"startPosition", bad}});
        fake->enter(PlayerState::Playing);
        EXPECT_TRUE(fake->seeks.empty()) << bad;
    }

    play({{"uri", "file:///d.mkv"}, {"startPosition", 12.5}});
    fake->enter(PlayerState::Playing);
    EXPECT_TRUE(seeksAtLoad.empty()) << "the load event goes out before the seek";
    EXPECT_EQ(fake->seeks, std::vector<std::int64_t>{12500});
    // The pending value is spent by the seek, which is why the second Playing below does not jump
    // back.
    EXPECT_EQ(view->pendingStartSeconds(), 0);
    fake->enter(PlayerState::Playing);
    EXPECT_EQ(fake->seeks.size(), 1u) << "only at the first playing state";
}

TEST_F(VlcPlayerViewTest, ExtraAudioAndTextTracksBecomeSlaves) {
    // Only the first and last entries are usable. The others have a number as uri, are a bare
    // string and not an object, or have a uri that does not parse; each is skipped without losing
    // the entries after it.
    view->setTextTracks(core::Array{core::Object{{"uri", "file:///subs/en.srt"}}, core::Object{{"uri", 3}},
                                    core::Value("file:///plain.srt"), core::Object{{"uri", "a b"}},
                                    core::Object{{"uri", "file:///subs/fr.ass"}}});
    EXPECT_TRUE(fake->slaves.empty()) << "stored only";
    play({{"uri", "file:///m.mkv"}, {"audioUri", "https://cdn.example/dub.m4a"}});
    ASSERT_EQ(fake->slaves.size(), 3u);
    // The source's audio comes first and is selected at once, as it is meant to be heard. The text
    // tracks follow in their given order, unselected.
    EXPECT_EQ(fake->slaves[0].url, "https://cdn.example/dub.m4a");
    EXPECT_EQ(fake->slaves[0].type, media::SlaveType::Audio);
    EXPECT_TRUE(fake->slaves[0].select);
    EXPECT_EQ(fake->slaves[1].url, "file:///subs/en.srt");
    EXPECT_EQ(fake->slaves[2].url, "file:///subs/fr.ass");
    for (int i : {1, 2}) {
        EXPECT_EQ(fake->slaves[i].type, media::SlaveType::Subtitle);
        EXPECT_FALSE(fake->slaves[i].select);
    }

    // The fake keeps its slaves when the media changes, so the old ones are removed before the
    // second source.
    fake->slaves.clear();
    view->setTextTracks(core::Value());
    play({{"uri", "file:///m.mkv"}, {"audioUri", ""}});
    EXPECT_TRUE(fake->slaves.empty());
}

} // namespace
} // namespace vorn

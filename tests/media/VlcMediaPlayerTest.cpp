/*
 * Plays real clips through libVLC and checks the states, tracks, frames, drawing and HTTP requests
 * that result. A fixture gives each of its tests a new player and a recorder that notes the states
 * reported to it. Results arrive while the main run loop runs, so a test starts the media and then
 * waits in a helper until the recorder or the player shows what it expects. The waits that later
 * lines depend on are fatal assertions, which keeps those lines from reading tracks or frames that
 * are not there yet.
 */
#include "platform/media/VlcMediaPlayer.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/media/PlayerDelegate.h"
#include "platform/ui/Window.h"
#include "tests/media/LoopbackServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vorn::media {
namespace {

constexpr double patience = 20; // seconds of real time for libVLC to get somewhere

// Keeps the states in the order they were reported, reading each from the player inside the
// callback. The off-main flag is never reset, so one wrong call is still seen when the test is
// torn down.
struct StateRecorder : PlayerDelegate {
    std::vector<PlayerState> states;
    bool calledOffMain = false;
    void mediaPlayerStateChanged(MediaPlayer& player) override {
        if (!core::RunLoop::main().isMainThread()) calledOffMain = true;
        states.push_back(player.state());
    }
    std::size_t count(PlayerState s) const { return std::count(states.begin(), states.end(), s); }
};

std::shared_ptr<Media> fixtureMedia(const std::string& name) {
    return Media::make(core::Url::fromPath(test::fixturePath("media/" + name)));
}

class VlcMediaPlayerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(player, nullptr);
        player->setDelegate(&recorder);
    }
    void TearDown() override {
        // The recorder is declared after the player and so is destroyed before it. Detaching it
        // here keeps the player from calling a recorder that is gone.
        player->setDelegate(nullptr);
        EXPECT_FALSE(recorder.calledOffMain);
    }
    // Looks at the whole history, so it returns at once if the state was ever recorded. To wait
    // for a second Playing, compare counts taken before and after, or clear the recorded states
    // first.
    bool waitFor(PlayerState state) {
        return core::RunLoop::main().runUntil([&] { return recorder.count(state) > 0; }, patience);
    }
    bool waitUntil(const std::function<bool()>& predicate) {
        return core::RunLoop::main().runUntil(predicate, patience);
    }
    void play(std::shared_ptr<Media> media) {
        player->setMedia(std::move(media));
        player->play();
    }

    std::shared_ptr<VlcMediaPlayer> player = VlcMediaPlayer::make({"--no-osd", "--avcodec-hw=any"});
    StateRecorder recorder;
};

TEST_F(VlcMediaPlayerTest, PlaysAFileToItsEndWithOneBufferingStateAndItsFrames) {
    play(fixtureMedia("clip.mkv"));
    // True straight after play(), before the Playing state has been reported.
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(waitFor(PlayerState::Playing));

    // Before the first playing state, buffering shows once however many percentages libVLC sent.
    auto firstPlaying = std::find(recorder.states.begin(), recorder.states.end(), PlayerState::Playing);
    EXPECT_EQ(std::count(recorder.states.begin(), firstPlaying, PlayerState::Buffering), 1);
    EXPECT_NEAR(player->media()->length(), 3008, 100);

    auto audio = player->audioTrackNames();
    // The ids and names run in parallel. Entry 0 is the "no track" choice with id -1, so the
    // clip's two audio tracks are entries 1 and 2, and its one subtitle track is entry 1 of 2.
    ASSERT_EQ(player->audioTrackIds().size(), 3u);
    EXPECT_EQ(player->audioTrackIds()[0], -1);
    EXPECT_NE(audio[1].find("Main"), std::string::npos);
    EXPECT_NE(audio[2].find("Commentary"), std::string::npos);
    auto subtitles = player->subtitleTrackNames();
    ASSERT_EQ(subtitles.size(), 2u);
    EXPECT_NE(subtitles[1].find("Captions"), std::string::npos);

    // Playing can be reported before a picture is decoded. Until then either the buffer or its
    // latest frame may be null, so both are tested.
    ASSERT_TRUE(waitUntil([&] { return player->frames() && player->frames()->latest() != nullptr; }));
    auto frame = player->frames()->latest();
    EXPECT_EQ(frame->pixelWidth(), 160);
    EXPECT_EQ(frame->pixelHeight(), 90) << "the visible size, not the decoder's padded one";
    // Splits a 0xAARRGGBB pixel into red, green and blue: 0xffff0000 gives 255, 0, 0.
    auto channels = [](std::uint32_t p) {
        return std::array<int, 3>{int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
    };
    // Samples the middle row close to the left edge, at the centre and close to the right edge.
    // The checks use wide limits because decoded video does not give back exact colours.
    auto left = channels(frame->pixelAt(5, 45)), middle = channels(frame->pixelAt(80, 45)),
         right = channels(frame->pixelAt(155, 45));
    EXPECT_GT(left[0], 200) << "red band";
    EXPECT_LT(left[1], 60);
    EXPECT_GT(middle[1], 150) << "green middle";
    EXPECT_LT(middle[0], 60);
    EXPECT_GT(right[2], 200) << "blue band";
    EXPECT_EQ(frame->pixelAt(80, 45) >> 24, 255u);

    ASSERT_TRUE(waitFor(PlayerState::Ended));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(recorder.count(PlayerState::Error), 0u);
}

TEST_F(VlcMediaPlayerTest, VideoShowsInTheDrawableFittedAndCropped) {
    auto window = ui::Window::make(gfx::Rect(0, 0, 320, 320));
    auto drawable = ui::View::make(gfx::Rect(0, 0, 320, 320));
    drawable->setBackgroundColor(gfx::Color::black());
    auto label = ui::View::make(gfx::Rect(0, 0, 10, 10));
    // Added before the drawable is set, so that there is a subview for the video to go beneath:
    // the surface must take index 0 and push this one to index 1.
    drawable->addSubview(label);
    window->addSubview(drawable);
    player->setDrawable(drawable);
    ASSERT_EQ(drawable->subviews().size(), 2u);
    EXPECT_EQ(drawable->subviews()[0], player->surface())
        << "the video lies under the drawable's own subviews";
    EXPECT_EQ(player->surface()->frame(), drawable->bounds());

    play(fixtureMedia("clip.mkv"));
    ASSERT_TRUE(waitUntil([&] { return player->frames() && player->frames()->latest() != nullptr; }));
    auto red = [](std::uint32_t p) { return (p >> 16 & 255) > 180 && (p >> 8 & 255) < 80; };
    auto green = [](std::uint32_t p) { return (p >> 8 & 255) > 150 && (p >> 16 & 255) < 80; };
    auto blue = [](std::uint32_t p) { return (p & 255) > 180 && (p >> 8 & 255) < 80; };
    auto black = [](std::uint32_t p) { return (p & 0xffffff) == 0; };

    // 160 x 90 fitted into 320 x 320: twice the size, letterboxed between y 70 and 250.
    auto shot = window->snapshot();
    // At twice the size, x 15, 160 and 305 show source columns 7, 80 and 152, one in each colour
    // band. The two black points, y 40 and y 280, lie in the bars above 70 and below 250.
    EXPECT_TRUE(red(shot->pixelAt(15, 160)));
    EXPECT_TRUE(green(shot->pixelAt(160, 160)));
    EXPECT_TRUE(blue(shot->pixelAt(305, 160)));
    EXPECT_TRUE(black(shot->pixelAt(160, 40)));
    EXPECT_TRUE(black(shot->pixelAt(160, 280)));

    // Cropped to the view's square: only the green middle, over the whole view.
    player->setCropGeometry("320:320");
    // A square crop of 160 x 90 keeps the 90 columns from 35 to 125, enlarged about 3.56 times.
    // View x 15 then shows column 39 and x 305 column 120, both green, and y 15 and 305 now hold
    // picture where the bars were.
    shot = window->snapshot();
    for (auto [x, y] : {std::pair{15, 160}, {305, 160}, {160, 15}, {160, 305}})
        EXPECT_TRUE(green(shot->pixelAt(x, y))) << x << "," << y << " " << std::hex << shot->pixelAt(x, y);

    // Taking the drawable away removes just the surface. The other subview stays, and the
    // drawable's own black background shows again.
    player->setDrawable(nullptr);
    EXPECT_EQ(drawable->subviews().size(), 1u);
    EXPECT_TRUE(black(window->snapshot()->pixelAt(160, 160)));
}

TEST_F(VlcMediaPlayerTest, ADrawableThatLetsThePlayerGoInItsTeardownLosesTheVideoAtOnce) {
    // As the player view does: its teardown sets the drawable to none, when links to it have
    // already expired.
    struct Drawable : ui::View {
        std::function<void()> ending;
        // The body runs before the View base is destroyed, so the subviews can still be read and
        // changed from the callback.
        ~Drawable() override { ending(); }
    };
    auto drawable = std::make_shared<Drawable>();
    // A value that no real count gives here, so a callback that never ran cannot pass for zero
    // subviews.
    std::size_t subviewsLeft = 99;
    // reset() empties the shared pointer before the destructor runs, so the callback needs the raw
    // pointer to reach the view.
    drawable->ending = [&, raw = drawable.get()] {
        player->setDrawable(nullptr);
        subviewsLeft = raw->subviews().size();
    };
    player->setDrawable(drawable);
    ASSERT_EQ(drawable->subviews().size(), 1u);
    drawable.reset();
    EXPECT_EQ(subviewsLeft, 0u) << "the video view left while the drawable was whole";
    EXPECT_EQ(player->surface()->superview(), nullptr);
}

TEST_F(VlcMediaPlayerTest, SeeksChoosesTracksAndPauses) {
    play(fixtureMedia("clip.mkv"));
    ASSERT_TRUE(waitFor(PlayerState::Playing));

    // The seek takes effect later, so the test polls the time instead of reading it once.
    player->setTime(2000);
    EXPECT_TRUE(waitUntil([&] { return player->time() >= 2000; }));

    const auto audioIds = player->audioTrackIds();
    ASSERT_EQ(audioIds.size(), 3u);
    player->setCurrentAudioTrack(audioIds[2]);
    EXPECT_EQ(player->currentAudioTrack(), audioIds[2]);
    const int subtitle = player->subtitleTrackIds().at(1);
    player->setCurrentSubtitleTrack(subtitle);
    EXPECT_EQ(player->currentSubtitleTrack(), subtitle);
    player->setCurrentSubtitleTrack(-1);
    EXPECT_EQ(player->currentSubtitleTrack(), -1);

    // Volume is capped at 100, while 13 is kept as given.
    player->setVolume(130);
    EXPECT_EQ(player->volume(), 100);
    player->setVolume(13);
    EXPECT_EQ(player->volume(), 13);

    player->pause();
    EXPECT_FALSE(player->isPlaying());
    ASSERT_TRUE(waitFor(PlayerState::Paused));
    // Playing was recorded before the pause, so only a count above this one proves that playback
    // resumed.
    const auto playingBefore = recorder.count(PlayerState::Playing);
    player->play();
    EXPECT_TRUE(waitUntil([&] { return recorder.count(PlayerState::Playing) > playingBefore; }));
}

TEST_F(VlcMediaPlayerTest, APauseWhileOpeningTakesHoldOnceThePlayerPlays) {
    play(fixtureMedia("clip.mkv"));
    // Comes right after play(), before the media has opened. The request has to be remembered
    // until the player can pause.
    player->pause();
    ASSERT_TRUE(waitFor(PlayerState::Paused));
    EXPECT_FALSE(player->isPlaying());
    const auto time = player->time();
    // The predicate is never true, so the loop runs for the full half second. A player that was
    // still going would move its time on.
    core::RunLoop::main().runUntil([] { return false; }, 0.5);
    EXPECT_EQ(player->time(), time);
    EXPECT_EQ(recorder.count(PlayerState::Ended), 0u);
}

TEST_F(VlcMediaPlayerTest, PlaybackSlavesJoinTheTrackLists) {
    player->setMedia(fixtureMedia("clip.mkv"));
    player->addPlaybackSlave(core::Url::fromPath(test::fixturePath("media/audio.ogg")), SlaveType::Audio,
                             true);
    player->addPlaybackSlave(core::Url::fromPath(test::fixturePath("media/subs.srt")), SlaveType::Subtitle,
                             false);
    player->play();
    ASSERT_TRUE(waitFor(PlayerState::Playing));
    // The clip's own entries are 3 audio and 2 subtitle, counting the -1 entry in each. One slave
    // of each kind makes 4 and 3.
    EXPECT_TRUE(waitUntil(
        [&] { return player->audioTrackIds().size() == 4 && player->subtitleTrackIds().size() == 3; }));
    EXPECT_EQ(player->currentAudioTrack(), player->audioTrackIds().back())
        << "the selected audio slave is the current track when playing starts";

    // A subtitle slave added while the media plays joins at once.
    test::TempDir dir;
    // The copy gives the second subtitle slave a path of its own, different from the one already
    // added.
    ASSERT_TRUE(core::paths::copyFile(test::fixturePath("media/subs.srt"), dir.file("more.srt")));
    player->addPlaybackSlave(core::Url::fromPath(dir.file("more.srt")), SlaveType::Subtitle, false);
    EXPECT_TRUE(waitUntil([&] { return player->subtitleTrackIds().size() == 4; }));

    // Played again after its end, the media keeps its slaves and the selected one.
    ASSERT_TRUE(waitFor(PlayerState::Ended));
    const auto playing = recorder.count(PlayerState::Playing);
    player->play();
    ASSERT_TRUE(waitUntil([&] { return recorder.count(PlayerState::Playing) > playing; }));
    EXPECT_EQ(player->audioTrackIds().size(), 4u);
    EXPECT_EQ(player->currentAudioTrack(), player->audioTrackIds().back());
}

TEST_F(VlcMediaPlayerTest, BrokenMediaEndsInTheErrorState) {
    for (std::string name : {"missing.mkv", "corrupt.mkv"}) {
        // Without this, the second name would pass at once on the Error recorded for the first.
        recorder.states.clear();
        play(fixtureMedia(name));
        EXPECT_TRUE(waitFor(PlayerState::Error)) << name;
        EXPECT_EQ(recorder.count(PlayerState::Ended), 0u) << name;
        EXPECT_FALSE(player->isPlaying()) << name;
    }
}

TEST(VlcMediaPlayerWithoutLibVlc, FailsEveryMediaInTheErrorState) {
    auto player = VlcMediaPlayer::make({"--no-such-libvlc-option"}); // libVLC refuses to start
    // make() still returns a player when libVLC refuses its options. The failure shows as an Error
    // state after play(), and until then calls such as adding a slave must be accepted.
    ASSERT_NE(player, nullptr);
    StateRecorder recorder;
    player->setDelegate(&recorder);
    player->setMedia(fixtureMedia("clip.mkv"));
    player->addPlaybackSlave(core::Url::fromPath(test::fixturePath("media/subs.srt")), SlaveType::Subtitle,
                             false);
    player->play();
    EXPECT_TRUE(recorder.states.empty()) << "later, as every state change";
    EXPECT_TRUE(
        core::RunLoop::main().runUntil([&] { return recorder.count(PlayerState::Error) == 1; }, patience));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(player->audioTrackIds().empty());
    EXPECT_EQ(player->time(), 0);
    player->setDelegate(nullptr);
}

TEST_F(VlcMediaPlayerTest, SendsTheMediasRequestHeadersAndLogsNoneOfThem) {
    test::LoopbackServer server;
    server.requireHeader("X-Vorn-Token", "s3cret-token");
    server.serveFile("/clip.mkv", test::fixturePath("media/clip.mkv"), "video/x-matroska");
    // Starts before the media is created, so messages logged while it opens are captured too.
    core::log::Capture capture;

    auto media = Media::make(*core::Url::parse(server.url("/clip.mkv")));
    media->addOption("--http-user-agent=VornTest/1.0");
    media->addOption("--http-referrer=https://vorn.example/list");
    media->addOption("--http-add-header=X-Vorn-Token: s3cret-token");
    media->addOption("--network-caching=1500");
    play(media);
    ASSERT_TRUE(waitFor(PlayerState::Playing));

    EXPECT_EQ(server.headerValues("User-Agent").front(), "VornTest/1.0");
    EXPECT_EQ(server.headerValues("Referer").front(), "https://vorn.example/list");
    EXPECT_EQ(server.headerValues("X-Vorn-Token").front(), "s3cret-token");
    // Searching for a part of the token also finds a message that holds it cut short.
    for (const auto& text : capture.texts())
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
}

TEST_F(VlcMediaPlayerTest, TheSubtitleLookIsSetOnThePlayerThatDrawsIt) {
    // libVLC reads it from the player: the same options on the media alone leave the frames as
    // they are. With a black box behind the captions, black shows in the green middle.
    auto media = fixtureMedia("clip.mkv");
    media->addOption(":freetype-background-color=0");
    media->addOption(":freetype-background-opacity=255");
    play(media);
    ASSERT_TRUE(waitFor(PlayerState::Playing));
    player->setCurrentSubtitleTrack(player->subtitleTrackIds().at(1));
    // Counts pure black pixels, ignoring alpha, in columns 25 to 134, which lie within the green
    // middle where the picture itself has no black. More than 100 of these 9900 pixels must be
    // black, so a few stray ones do not count as a box.
    auto boxed = [&] {
        auto frame = player->frames() ? player->frames()->latest() : nullptr;
        if (!frame) return false;
        int black = 0;
        for (int y = 0; y < frame->pixelHeight(); ++y)
            for (int x = 25; x < 135; ++x)
                black += (frame->pixelAt(x, y) & 0xffffff) == 0;
        return black > 100;
    };
    // The clip's end also stops the wait, so a missing box fails without using up the whole
    // timeout. The check after it decides which of the two happened.
    EXPECT_TRUE(waitUntil([&] { return boxed() || recorder.count(PlayerState::Ended) > 0; }));
    EXPECT_TRUE(boxed());
}

} // namespace
} // namespace vorn::media

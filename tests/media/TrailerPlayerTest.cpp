/*
 * Plays small fixture files through libVLC and checks what the player, its item and its layer
 * report. Playback runs in real time, while its results arrive through the main run loop, so tests
 * wait by running that loop until a condition holds or the patience runs out. Timer checks put a
 * manual clock beside the real playback, which makes the number of calls exact. The layer's
 * drawing is checked by rendering a view tree to an image and sampling pixels.
 */
#include "platform/media/TrailerPlayer.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/media/MediaTime.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayer.h"
#include "platform/media/VlcMediaPlayer.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/View.h"
#include "tests/media/LoopbackServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn::media {
namespace {

constexpr double patience = 20; // seconds of real time for libVLC to get somewhere

std::shared_ptr<PlayerItem> fixtureItem(const std::string& name) {
    return PlayerItem::make(core::Url::fromPath(test::fixturePath("media/" + name)));
}

// Runs the main loop while waiting, since callbacks queued there would not arrive if the thread
// just slept. Gives false when the patience runs out.
bool waitUntil(const std::function<bool()>& predicate) {
    return core::RunLoop::main().runUntil(predicate, patience);
}

// Counts the end-of-playback notifications of one item.
struct EndCounter {
    explicit EndCounter(const PlayerItem& item)
        : token(core::NotificationCenter::shared().addObserver(
              PlayerItem::didPlayToEndTimeNotification, &item, &core::DispatchQueue::main(),
              [this](const core::Notification&) { ++count; })) {}
    ~EndCounter() { core::NotificationCenter::shared().removeObserver(token); }
    // Declared before the token, so it is already 0 when the observer is registered.
    int count = 0;
    core::NotificationCenter::ObserverToken token;
};

class TrailerPlayerTest : public testing::Test {
protected:
    // Runs after the test body's own players and layers are gone, so the wait comes after their
    // release and before the next test.
    void TearDown() override { VlcMediaPlayer::waitForTeardown(); }
};

TEST(MediaTime, SecondsOfNumericInvalidAndIndefiniteTimes) {
    // 0.25 s at 600 units a second is the value 150.
    const MediaTime quarter = MediaTime::fromSeconds(0.25, 600);
    EXPECT_EQ(quarter.value(), 150);
    EXPECT_EQ(quarter.timescale(), 600);
    EXPECT_EQ(quarter, MediaTime::make(150, 600));
    EXPECT_DOUBLE_EQ(quarter.seconds(), 0.25);
    EXPECT_DOUBLE_EQ(MediaTime::make(3008, 1000).seconds(), 3.008);

    // Two kinds of time without a number: invalid ones, such as a timescale of zero or below, and
    // indefinite ones, which count as valid. 1e300 s is finite but far too large for the value,
    // and so becomes indefinite.
    struct Case {
        MediaTime time;
        bool valid, indefinite;
    } cases[] = {
        {MediaTime::invalid(), false, false},
        {MediaTime::make(5, 0), false, false},
        {MediaTime::fromSeconds(1, -600), false, false},
        {MediaTime::indefinite(), true, true},
        {MediaTime::fromSeconds(std::numeric_limits<double>::quiet_NaN(), 600), true, true},
        {MediaTime::fromSeconds(std::numeric_limits<double>::infinity(), 600), true, true},
        {MediaTime::fromSeconds(1e300, 600), true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.time.isValid(), c.valid);
        EXPECT_EQ(c.time.isIndefinite(), c.indefinite);
        EXPECT_FALSE(c.time.isNumeric());
        // NaN equals nothing, itself included, so it needs isnan rather than a comparison.
        EXPECT_TRUE(std::isnan(c.time.seconds()));
    }
}

TEST_F(TrailerPlayerTest, PlaysAnItemToItsEndAndShowsItsFrames) {
    auto item = fixtureItem("clip.mkv");
    auto player = TrailerPlayer::make(item);
    auto layer = PlayerLayer::make(player);
    EXPECT_EQ(player->currentItem(), item);
    EXPECT_EQ(item->status(), PlayerItemStatus::Unknown);
    EXPECT_TRUE(item->duration().isIndefinite());
    EXPECT_FALSE(layer->isReadyForDisplay());

    // The observers are set before play(), so no change can slip by. The first status seen is
    // ReadyToPlay, which shows that observing doesn't report the Unknown the item starts with.
    std::vector<PlayerItemStatus> statuses;
    auto statusObs = item->observeStatus([&](PlayerItemStatus s) { statuses.push_back(s); });
    std::vector<bool> readiness;
    auto readyObs = layer->observeReadyForDisplay([&](bool r) { readiness.push_back(r); });
    EndCounter ends(*item);

    player->play();
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(waitUntil([&] { return layer->isReadyForDisplay(); }));
    EXPECT_EQ(statuses, std::vector<PlayerItemStatus>{PlayerItemStatus::ReadyToPlay});
    EXPECT_NEAR(item->duration().seconds(), 3.0, 0.1);
    ASSERT_TRUE(layer->displayedFrame());
    EXPECT_EQ(layer->displayedFrame()->pixelWidth(), 160);

    ASSERT_TRUE(waitUntil([&] { return ends.count > 0; }));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), item->duration()) << "an item that ended stays at its end";
    player->play();
    // Runs whatever the second play() may have queued, so that a late restart or a second end
    // notification would show in the checks below.
    core::RunLoop::main().drain();
    EXPECT_FALSE(player->isPlaying()) << "playing again does not leave the end";
    EXPECT_EQ(ends.count, 1);
    EXPECT_EQ(statuses.size(), 1u);
    EXPECT_EQ(readiness, std::vector<bool>{true});
    EXPECT_TRUE(layer->displayedFrame()) << "the last frame stays";
}

TEST_F(TrailerPlayerTest, BrokenMediaOtherSchemesAndRedirectsOutOfHttpFailTheItem) {
    test::LoopbackServer server;
    // trailer.mkv is a file that plays when opened directly, so this item fails because the
    // redirect leaves HTTP and not because of the media.
    server.redirect("/to-file", core::Url::fromPath(test::fixturePath("media/trailer.mkv")).absoluteString());
    server.redirect("/to-ftp", "ftp://127.0.0.1:1/trailer.mkv");
    const core::Url urls[] = {
        *core::Url::parse(server.url("/to-file")),
        *core::Url::parse(server.url("/to-ftp")),
        core::Url::fromPath(test::fixturePath("media/corrupt.mkv")),
        core::Url::fromPath(test::fixturePath("media/missing.mkv")),
        *core::Url::parse("screen://"), // libVLC could capture the screen
        *core::Url::parse("v4l2:///dev/video0"),
        *core::Url::parse("clip.mkv"), // a relative reference names no location
    };
    for (const auto& url : urls) {
        auto item = PlayerItem::make(url);
        auto player = TrailerPlayer::make(item);
        auto layer = PlayerLayer::make(player);
        EndCounter ends(*item);
        player->play();
        ASSERT_TRUE(waitUntil([&] { return item->status() == PlayerItemStatus::Failed; }))
            << url.absoluteString();
        // An end notification still waiting in the queue would be delivered here, before the count
        // is compared with 0.
        core::RunLoop::main().drain();
        EXPECT_EQ(ends.count, 0);
        EXPECT_FALSE(layer->isReadyForDisplay());
        EXPECT_FALSE(player->isPlaying());
    }
}

TEST_F(TrailerPlayerTest, PeriodicTimeObserversFireWhilePlayingUntilRemoved) {
    // The observers' timer follows this clock, while currentTime() follows libVLC's real playback.
    // Waiting for playback therefore adds no calls.
    test::ManualTime time;
    auto player = TrailerPlayer::make(fixtureItem("trailer.mkv"));
    std::vector<double> seen;
    const auto token = player->addPeriodicTimeObserver(MediaTime::fromSeconds(0.25, 600),
                                                       [&](MediaTime t) { seen.push_back(t.seconds()); });
    // Time that passes before play() isn't made up for later: the first call comes a full 0.25 s
    // after the start, at 0.24 + 0.01.
    time.advance(1);
    EXPECT_TRUE(seen.empty()) << "not before playback starts";

    player->play();
    time.advance(0.24);
    EXPECT_TRUE(seen.empty());
    time.advance(0.01);
    EXPECT_EQ(seen.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return player->currentTime().seconds() > 0.3; }));
    // Three more intervals, at 0.5, 0.75 and 1.0 s on the manual clock, make 4 calls.
    time.advance(0.75);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_GT(seen.back(), 0.3) << "each call carries the current time";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    player->pause();
    time.advance(1);
    EXPECT_EQ(seen.size(), 4u) << "not while paused";
    player->play();
    time.advance(0.25);
    EXPECT_EQ(seen.size(), 5u);
    player->removeTimeObserver(token);
    time.advance(1);
    EXPECT_EQ(seen.size(), 5u);

    // The player is still playing here, so only the intervals themselves can keep these observers
    // silent. A zero interval would otherwise be due again at once, without end.
    for (MediaTime bad : {MediaTime::invalid(), MediaTime::make(0, 600), MediaTime::indefinite()}) {
        player->addPeriodicTimeObserver(bad, [&](MediaTime) { seen.push_back(-1); });
    }
    time.advance(1);
    EXPECT_EQ(seen.size(), 5u) << "an interval that is no positive time never fires";
}

TEST_F(TrailerPlayerTest, VolumeIsHeldToZeroToOne) {
    auto player = TrailerPlayer::make(fixtureItem("clip.mkv"));
    EXPECT_EQ(player->volume(), 1.0f);
    // NaN needs a case of its own: it compares false with both bounds, so a plain clamp could let
    // it through. It is kept as 0, silence.
    const std::pair<float, float> cases[] = {
        {0.37f, 0.37f},
        {0, 0},
        {1, 1},
        {2.5f, 1},
        {-1, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 1},
    };
    for (auto [given, kept] : cases) {
        player->setVolume(given);
        EXPECT_EQ(player->volume(), kept) << given;
    }
}

// The video of clip.mkv is 160 x 90, green between a red band (left) and a blue band (right).
TEST_F(TrailerPlayerTest, TheLayerDrawsTheLatestFrameAsItsGravitySaysClippedToItsBounds) {
    auto player = TrailerPlayer::make(fixtureItem("clip.mkv"));
    auto layer = PlayerLayer::make(player);
    player->play();
    ASSERT_TRUE(waitUntil([&] { return layer->isReadyForDisplay(); }));
    // Holds the picture still, so the three renderings below show the same video.
    player->pause();

    auto root = ui::View::make({0, 0, 100, 100});
    root->setBackgroundColor(gfx::Color::whiteColor());
    // Covers 5 to 95 both ways and leaves a white border of 5 around it, where anything drawn
    // outside the bounds would show.
    layer->setFrame({5, 5, 90, 90});
    root->layer()->addSublayer(layer);

    enum Shade { White, Red, Green, Other };
    // Wide thresholds, because decoded video colours are only near the pure ones. Blue comes out
    // as Other.
    auto shade = [](const gfx::Image& image, int x, int y) {
        const gfx::Color c = gfx::Color::fromPremultipliedArgb(image.pixelAt(x, y));
        if (c.red > 0.8 && c.green > 0.8 && c.blue > 0.8) return White;
        if (c.red > 0.7 && c.green < 0.3) return Red;
        if (c.green > 0.5 && c.red < 0.3) return Green;
        return Other;
    };
    struct Case {
        VideoGravity gravity;
        Shade leftEdge, topMiddle, outside;
    } cases[] = {
        // Filled: 160 x 90 at scale 1 about the centre, the bands cut away.
        {VideoGravity::ResizeAspectFill, Green, Green, White},
        // Fitted: 90 x 50.6 in the middle, the band at the left edge, nothing above.
        {VideoGravity::ResizeAspect, Red, White, White},
        // Stretched: 90 x 90.
        {VideoGravity::Resize, Red, Green, White},
    };
    // Scale 1 makes one pixel per unit, so (7, 50) lies 2 inside the left edge, (50, 7) 2 below
    // the top and (2, 50) outside. Filled, the video spans x from -30 to 130, so x = 7 shows its
    // column 37, in the green, and x = 2 would be covered but for the clipping. Fitted, it spans y
    // from about 24.7 to 75.3, so y = 7 stays white. Stretched, x = 7 shows column 3 or 4, in the
    // red band.
    for (const auto& c : cases) {
        layer->setVideoGravity(c.gravity);
        EXPECT_EQ(layer->videoGravity(), c.gravity);
        auto image = ui::Compositor::render(*root, 1);
        ASSERT_TRUE(image);
        EXPECT_EQ(shade(*image, 7, 50), c.leftEdge) << int(c.gravity);
        EXPECT_EQ(shade(*image, 50, 7), c.topMiddle) << int(c.gravity);
        EXPECT_EQ(shade(*image, 2, 50), c.outside) << int(c.gravity);
    }
}

} // namespace
} // namespace vorn::media

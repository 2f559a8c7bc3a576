/*
 * Follows a backdrop's trailer from the call that starts it to its last event, comparing the
 * collected events with the alpha, layers and volume of the view. Calls go in by name through
 * test::Backdrop. libVLC decodes in real time while fades, volume steps and the check for the end
 * move with a manual clock, so waiting for playback has to drive both. A trailer is accepted only
 * for the item shown last, which is why one is shown before each test.
 */
#include "VornStage/VornBackdropView.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Url.h"
#include "platform/media/PlayerLayer.h"
#include "platform/media/TrailerPlayer.h"
#include "platform/media/VlcMediaPlayer.h"
#include "platform/ui/Window.h"
#include "tests/VornStage/BackdropTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vorn;
using core::Object;

namespace {

std::string mediaUrl(const std::string& name) {
    return core::Url::fromPath(test::fixturePath("media/" + name)).absoluteString();
}

// Events are compared as whole objects, so one without a duration must not have the key at all;
// the overload below adds it.
Object event(const std::string& id, const char* state) {
    return {{"id", id}, {"state", state}};
}
Object event(const std::string& id, const char* state, double durationMs) {
    return {{"id", id}, {"state", state}, {"durationMs", durationMs}};
}

// Points into the event's own string, so the event has to outlive the result. A missing state
// reads as an empty text and matches none of the states.
const char* stateOf(const Object& e) {
    const core::Value* s = e.find("state");
    return s && s->asString() ? s->asString()->c_str() : "";
}
// Gives -1 for a missing duration, which fails the range checks.
double durationOf(const Object& e) {
    const core::Value* d = e.find("durationMs");
    return d && d->asNumber() ? *d->asNumber() : -1;
}

// Timers and animations run on a manual clock; libVLC plays in real time. Trailers start for the
// item on screen, "a", shown in a window.
class BackdropTrailerTest : public testing::Test {
protected:
    void SetUp() override {
        window->addSubview(b.view);
        b.view->show(std::nullopt, "a", false);
        time.advance(0);
    }
    void TearDown() override {
        // Leaving the window releases the trailer; the wait after it keeps a player still shutting
        // down from reaching into the next test.
        b.view->removeFromSuperview();
        media::VlcMediaPlayer::waitForTeardown();
    }

    // Runs turns, moving the manual clock a little each turn, until the predicate holds.
    bool pumpUntil(const std::function<bool()>& predicate, double step = 0.02, double patience = 20) {
        return core::RunLoop::main().runUntil(
            [&] {
                // Manual time passes per turn and not per real second: at a step of 0.02, fifty
                // turns make one second of fades.
                time.advance(step);
                return predicate();
            },
            patience);
    }
    // Looks at the newest event alone, so the state must still be the last one when the turn ends.
    bool pumpUntilState(const char* state, double step = 0.02) {
        return pumpUntil([&] { return !b.events.empty() && std::string(stateOf(b.events.back())) == state; },
                         step);
    }
    bool play(const std::string& name, const std::string& id = "a") {
        return b.call("playTrailer", {id, mediaUrl(name), nullptr});
    }
    // Needs a loaded trailer.
    float volume() const { return b.view->trailerPlayer()->volume(); }
    // Null unless the video view has exactly one layer, so a layer left behind by a replaced
    // trailer shows up as a failure too.
    std::shared_ptr<media::PlayerLayer> playerLayer() const {
        const auto& layers = b.videoView().layer()->sublayers();
        return layers.size() == 1 ? std::dynamic_pointer_cast<media::PlayerLayer>(layers[0]) : nullptr;
    }
    // Both shades at opacity 1 with no fade of their own.
    bool shadesAtRest() const {
        // The opacity takes its final value as soon as a fade starts, so it cannot show by itself
        // that the fade is over.
        for (auto* shade : {&b.vignette(), &b.bottomFade()})
            if (shade->opacity() != 1 || shade->animationForKey("trailerFade")) return false;
        return true;
    }
    // The state without a trailer: no player, no layer, a hidden video view and both shades back.
    // Each way a trailer can finish has to lead here.
    bool idle() const {
        return !b.view->trailerPlayer() && !b.view->isTrailerEnding() && b.videoView().alpha() == 0 &&
               b.videoView().layer()->sublayers().empty() && !b.videoView().layer()->hasAnimations() &&
               shadesAtRest();
    }

    // Declared first, so the manual clock is in place before the window and the backdrop are made
    // and goes after them.
    test::ManualTime time;
    std::shared_ptr<ui::Window> window = ui::Window::make({0, 0, 160, 90});
    test::Backdrop b;
};

TEST_F(BackdropTrailerTest, ARefusedTrailerIsReportedStoppedAndChangesNothing) {
    struct Case {
        std::string id, url;
    } cases[] = {
        {"b", mediaUrl("clip.mkv")}, // not the item on screen
        {"a", ""},                   // no URL
        {"a", "not a url"},
    };
    for (const auto& c : cases) {
        b.events.clear();
        // The call itself succeeds: a refusal is told by the event, under the id that was asked
        // for.
        ASSERT_TRUE(b.call("playTrailer", {c.id, c.url, "extra"}));
        EXPECT_EQ(b.events, std::vector<Object>{event(c.id, "stopped")}) << c.url;
        EXPECT_TRUE(idle());
    }

    // Before any item is shown, nothing plays either; a loaded trailer keeps running.
    test::Backdrop fresh;
    // This backdrop has had no show(), so there is no current item for "a" to match.
    ASSERT_TRUE(fresh.call("playTrailer", {"a", mediaUrl("clip.mkv")}));
    EXPECT_EQ(fresh.events, std::vector<Object>{event("a", "stopped")});
    EXPECT_FALSE(fresh.view->trailerPlayer());

    ASSERT_TRUE(play("clip.mkv"));
    const auto loaded = b.view->trailerPlayer();
    b.events.clear();
    ASSERT_TRUE(play("clip.mkv", "b"));
    EXPECT_EQ(b.events, std::vector<Object>{event("b", "stopped")});
    // The refused request for "b" is answered without touching the trailer of "a".
    EXPECT_EQ(b.view->trailerPlayer(), loaded);
    // Here the arguments do not fit the function, so the call fails instead of sending "stopped".
    EXPECT_FALSE(b.call("playTrailer", {"a", 3})) << "a url of another type rejects the call";
}

TEST_F(BackdropTrailerTest, ATrailerStartsMutedAndHiddenFadesInAndEndsFiveSecondsBeforeItsEnd) {
    ASSERT_TRUE(play("trailer.mkv"));
    ASSERT_TRUE(b.view->trailerPlayer());
    auto layer = playerLayer();
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->player(), b.view->trailerPlayer());
    EXPECT_EQ(layer->videoGravity(), media::VideoGravity::ResizeAspectFill);
    EXPECT_EQ(layer->frame(), b.videoView().bounds());
    // Silent and invisible until there is a picture to show; the "playing" event marks that
    // moment.
    EXPECT_EQ(volume(), 0);
    EXPECT_EQ(b.videoView().alpha(), 0);
    EXPECT_TRUE(b.events.empty());

    ASSERT_TRUE(pumpUntilState("playing"));
    EXPECT_EQ(b.events, std::vector<Object>{event("a", "playing")});
    // The alpha is already at its target while the 2 second animation carries what is seen.
    EXPECT_EQ(b.videoView().alpha(), 1);
    EXPECT_EQ(b.videoView().layer()->animationForKey("opacity")->duration, 2);
    // The volume rises from 0 to 1 in 40 steps of 0.05 s (the first may have come with the event).
    const float stepsTaken = std::round(volume() * 40);
    EXPECT_LE(stepsTaken, 1);
    time.advance(0.05);
    EXPECT_FLOAT_EQ(volume(), (stepsTaken + 1) / 40);
    // At most 39 steps of 0.05 s remain, 1.95 seconds in all.
    time.advance(2);
    EXPECT_EQ(volume(), 1);
    EXPECT_EQ(b.events.size(), 1u) << "more than five seconds are left";

    // Faded in: the video fills the view under the shades, its bands cut away by the aspect fill.
    b.view->setFrame({0, 0, 90, 90});
    auto frame = window->snapshot();
    const auto centre = gfx::Color::fromPremultipliedArgb(frame->pixelAt(45, 45));
    const auto edge = gfx::Color::fromPremultipliedArgb(frame->pixelAt(1, 45));
    // The shades lie over the video and darken it, so the green limit is low.
    EXPECT_GT(centre.green, 0.2);
    EXPECT_LT(centre.red, 0.1);
    EXPECT_GT(edge.green, 0.2) << "the red band lies outside the view";
    EXPECT_LT(edge.red, 0.1);

    ASSERT_TRUE(pumpUntilState("ending"));
    ASSERT_EQ(b.events.size(), 2u);
    // The duration is what was left of the film when a check found five seconds or less, so it
    // varies a little from run to run.
    EXPECT_GT(durationOf(b.events[1]), 4000);
    EXPECT_LE(durationOf(b.events[1]), 5000);
    EXPECT_TRUE(b.view->isTrailerEnding());
    // The fades last exactly as long as the rest of the film, so the picture is gone when it ends.
    const double fade = durationOf(b.events[1]) / 1000;
    EXPECT_EQ(b.videoView().alpha(), 0);
    EXPECT_DOUBLE_EQ(b.videoView().layer()->animationForKey("opacity")->duration, fade);
    for (auto* shade : {&b.vignette(), &b.bottomFade()})
        EXPECT_DOUBLE_EQ(shade->animationForKey("trailerFade")->duration, fade);

    // A larger step, since up to five seconds of fade have to pass: about 50 turns instead of 250.
    ASSERT_TRUE(pumpUntilState("ended", 0.1));
    // The middle event stands for itself, as its duration was checked above and is not known
    // beforehand.
    EXPECT_EQ(b.events, (std::vector<Object>{event("a", "playing"), b.events[1], event("a", "ended")}));
    EXPECT_TRUE(idle());
}

TEST_F(BackdropTrailerTest, ATrailerOfFiveSecondsOrLessEndsAtTheFirstCheck) {
    ASSERT_TRUE(play("clip.mkv"));
    ASSERT_TRUE(pumpUntilState("playing"));
    // One interval of the check. The clip is about three seconds long, so the condition already
    // holds the first time.
    time.advance(0.25);
    ASSERT_EQ(b.events.size(), 2u);
    EXPECT_STREQ(stateOf(b.events[1]), "ending");
    // The fade is never shorter than 300 ms, even with less film left; the upper limit is the
    // whole clip and a small margin.
    EXPECT_GE(durationOf(b.events[1]), 300);
    EXPECT_LE(durationOf(b.events[1]), 3100);
    ASSERT_TRUE(pumpUntilState("ended"));
    EXPECT_EQ(b.events.size(), 3u);
    EXPECT_TRUE(idle());
}

TEST_F(BackdropTrailerTest, AStoppedTrailerFadesOutOverSixTenthsOfASecond) {
    ASSERT_TRUE(b.call("stopTrailer", {}));
    EXPECT_TRUE(b.events.empty()) << "no trailer, nothing to stop";

    ASSERT_TRUE(play("clip.mkv"));
    ASSERT_TRUE(b.call("stopTrailer", {}));
    // The second stop finds the trailer already ending and adds no event.
    ASSERT_TRUE(b.call("stopTrailer", {}));
    EXPECT_EQ(b.events, std::vector<Object>{event("a", "stopped", 600)})
        << "once per ending, before the first frame";
    EXPECT_TRUE(b.view->isTrailerEnding());
    for (auto* shade : {&b.vignette(), &b.bottomFade()})
        EXPECT_DOUBLE_EQ(shade->animationForKey("trailerFade")->duration, 0.6);
    // Just short of the 0.6 seconds; the next 0.02 cross them.
    time.advance(0.59);
    EXPECT_EQ(b.events.size(), 1u);
    time.advance(0.02);
    EXPECT_EQ(b.events, (std::vector<Object>{event("a", "stopped", 600), event("a", "ended")}));
    EXPECT_TRUE(idle());
    ASSERT_TRUE(b.call("stopTrailer", {}));
    EXPECT_EQ(b.events.size(), 2u);
}

TEST_F(BackdropTrailerTest, AStopDuringTheFadeInTurnsBackFromWhatIsShown) {
    ASSERT_TRUE(play("trailer.mkv")); // long enough not to end by itself meanwhile
    ASSERT_TRUE(pumpUntilState("playing"));
    time.advance(1);
    // The presentation holds what is on screen at this moment, while the layer's own opacity is
    // already 1.
    const double before = b.videoView().layer()->presentation().opacity;
    EXPECT_NEAR(before, 0.5, 0.05) << "half-way through the 2 s fade-in";
    ASSERT_TRUE(b.call("stopTrailer", {}));
    // The clock has not moved since the stop, so a fade that started from full opacity would show
    // here as a jump.
    EXPECT_NEAR(b.videoView().layer()->presentation().opacity, before, 1e-9) << "no jump";
    time.advance(0.3);
    EXPECT_LT(b.videoView().layer()->presentation().opacity, before);
    // Brings the fade to 0.61 seconds, past its end.
    time.advance(0.31);
    EXPECT_EQ(stateOf(b.events.back()), std::string("ended"));
    EXPECT_TRUE(idle());
}

TEST_F(BackdropTrailerTest, ANewTrailerReplacesTheLoadedOneSilently) {
    ASSERT_TRUE(play("clip.mkv"));
    const auto first = b.view->trailerPlayer();
    // Hides the shades first, so the check below proves that a new trailer brings them back.
    b.view->setImmersive(true, 400);
    ASSERT_TRUE(play("clip.mkv"));
    EXPECT_TRUE(b.events.empty());
    ASSERT_TRUE(b.view->trailerPlayer());
    // The test still holds the first player, so the new one cannot have the same address by
    // chance.
    EXPECT_NE(b.view->trailerPlayer(), first);
    EXPECT_FALSE(first->isPlaying()) << "the old player is paused and let go";
    ASSERT_TRUE(playerLayer());
    EXPECT_EQ(playerLayer()->player(), b.view->trailerPlayer());
    EXPECT_EQ(volume(), 0);
    EXPECT_EQ(b.videoView().alpha(), 0);
    EXPECT_TRUE(shadesAtRest());

    // Started during the old one's ending fade: that fade's end finds another player and stays quiet.
    ASSERT_TRUE(b.call("stopTrailer", {}));
    ASSERT_TRUE(play("clip.mkv"));
    const auto third = b.view->trailerPlayer();
    // Goes past the end of the 0.6 second fade that belonged to the replaced trailer; its "ended"
    // must not come.
    time.advance(0.7);
    EXPECT_EQ(b.events, std::vector<Object>{event("a", "stopped", 600)});
    EXPECT_EQ(b.view->trailerPlayer(), third);
    EXPECT_FALSE(b.view->isTrailerEnding());
}

TEST_F(BackdropTrailerTest, AShowForAnotherItemStopsTheTrailer) {
    struct Case {
        std::optional<std::string> id;
        bool stops;
    } cases[] = {{"a", false}, {"b", true}, {std::nullopt, true}};
    for (const auto& c : cases) {
        // The case before may have left another item on screen, and the trailer for "a" would then
        // be refused.
        b.view->show(std::nullopt, "a", false);
        ASSERT_TRUE(play("clip.mkv"));
        b.events.clear();
        b.view->show(std::nullopt, c.id, true);
        if (c.stops) {
            EXPECT_EQ(b.events, std::vector<Object>{event("a", "stopped", 600)}) << c.id.value_or("none");
            EXPECT_TRUE(b.view->isTrailerEnding());
        } else {
            EXPECT_TRUE(b.events.empty());
            EXPECT_FALSE(b.view->isTrailerEnding());
        }
        // Lets go of the trailer at once, so the next case starts with neither a player nor a fade
        // under way.
        b.view->releaseTrailer();
    }
}

TEST_F(BackdropTrailerTest, MediaThatFailsIsReleasedAndReportedAsAnError) {
    // The call accepts the file; that it cannot be played turns out later and comes as an event.
    ASSERT_TRUE(play("corrupt.mkv"));
    ASSERT_TRUE(pumpUntilState("error"));
    EXPECT_EQ(b.events, std::vector<Object>{event("a", "error")});
    EXPECT_TRUE(idle());

    // During the ending fade: the error ends it, and no "ended" follows.
    b.events.clear();
    ASSERT_TRUE(play("corrupt.mkv"));
    ASSERT_TRUE(b.call("stopTrailer", {}));
    ASSERT_TRUE(pumpUntilState("error"));
    // More than the whole fade, so an "ended" still pending would have come by now.
    time.advance(1);
    EXPECT_EQ(b.events, (std::vector<Object>{event("a", "stopped", 600), event("a", "error")}));
    EXPECT_TRUE(idle());
}

TEST_F(BackdropTrailerTest, ATrailerWithoutPicturesEndsWithItsItem) {
    ASSERT_TRUE(play("audio.ogg"));
    ASSERT_TRUE(pumpUntilState("ending"));
    // With no picture there is no "playing", and the end of the item starts the ending itself,
    // with the shortest fade of 300 ms.
    EXPECT_EQ(b.events, std::vector<Object>{event("a", "ending", 300)}) << "never shown, never playing";
    ASSERT_TRUE(pumpUntilState("ended"));
    EXPECT_EQ(b.events.size(), 2u);
    EXPECT_TRUE(idle());
}

TEST_F(BackdropTrailerTest, ImmersiveViewingFadesTheShadesOutOnlyWhileATrailerRuns) {
    // The layer's opacity and the animation's target must agree, or the shade would jump once the
    // animation is removed.
    auto expectFade = [&](double to, double duration, const char* where) {
        for (auto* shade : {&b.vignette(), &b.bottomFade()}) {
            EXPECT_EQ(shade->opacity(), to) << where;
            const auto* fade = shade->animationForKey("trailerFade");
            // Leaves only the lambda when it fails, but keeps the lines below from reading a
            // missing animation.
            ASSERT_TRUE(fade) << where;
            EXPECT_DOUBLE_EQ(fade->duration, duration) << where;
            EXPECT_EQ(std::get<double>(*fade->toValue), to) << where;
        }
    };
    // Milliseconds in the call, seconds in the animation. Without a trailer the shades still get a
    // fade, but to 1, where they already are.
    ASSERT_TRUE(b.call("setImmersive", {true, 400}));
    expectFade(1, 0.4, "no trailer");

    ASSERT_TRUE(play("clip.mkv"));
    ASSERT_TRUE(b.call("setImmersive", {true, 400}));
    expectFade(0, 0.4, "a trailer runs");
    // Half of the 0.4 seconds, so an even fade from 1 to 0 stands at 0.5.
    time.advance(0.2);
    const double halfway = b.vignette().presentation().opacity;
    EXPECT_NEAR(halfway, 0.5, 1e-9) << "a fade without a timing function runs evenly";
    ASSERT_TRUE(b.call("setImmersive", {false, 400}));
    expectFade(1, 0.4, "back");
    // Turning back starts at 0.5 and not at 0, the target of the fade it replaces.
    EXPECT_EQ(std::get<double>(*b.vignette().animationForKey("trailerFade")->fromValue), halfway)
        << "from what is on screen";
    time.advance(0.5);
    EXPECT_EQ(b.vignette().presentation().opacity, 1);

    // Durations that are no length of time fall back to the layer's default fade.
    for (double ms :
         {std::numeric_limits<double>::quiet_NaN(), -5.0, std::numeric_limits<double>::infinity()}) {
        ASSERT_TRUE(b.call("setImmersive", {true, ms}));
        expectFade(0, 0.25, "bad duration");
    }

    // A trailer that is ending no longer counts as running, so immersive viewing leaves the shades
    // at 1.
    ASSERT_TRUE(b.call("stopTrailer", {}));
    ASSERT_TRUE(b.call("setImmersive", {true, 400}));
    expectFade(1, 0.4, "ending");
    EXPECT_EQ(b.events.size(), 1u) << "no event of its own";
}

TEST_F(BackdropTrailerTest, TheVolumeRampStepsTwentyTimesASecond) {
    ASSERT_TRUE(play("clip.mkv"));
    // The steps are the duration divided by 0.05, but at least one: 0.3 gives 6, while 0.01 and 0
    // give 1.
    struct Case {
        double duration;
        int steps;
    } cases[] = {{2, 40}, {0.6, 12}, {0.3, 6}, {0.01, 1}, {0, 1}};
    for (const auto& c : cases) {
        b.view->trailerPlayer()->setVolume(0);
        b.view->rampVolume(1, c.duration);
        for (int k = 1; k <= c.steps; ++k) {
            time.advance(0.05);
            // The volume rises evenly: with 6 steps it is 1/6 after the first and exactly 1 after
            // the last.
            ASSERT_FLOAT_EQ(volume(), float(k) / float(c.steps)) << c.duration << " step " << k;
        }
        // A ramp still running would overwrite this value within the next two ticks.
        b.view->trailerPlayer()->setVolume(0.5f);
        time.advance(0.1);
        EXPECT_EQ(volume(), 0.5f) << "the ramp is over after its last step";
    }

    // A new ramp takes over from where the volume is.
    b.view->trailerPlayer()->setVolume(0);
    b.view->rampVolume(1, 2);
    // Ten of the 40 steps, which brings the volume to 0.25.
    time.advance(0.5);
    b.view->rampVolume(0, 0.3);
    time.advance(0.05);
    // The way down from 0.25 takes 0.3 / 0.05 = 6 steps, so the first leaves about 0.208. The old
    // ramp must not add its own step.
    EXPECT_FLOAT_EQ(volume(), 0.25f - 0.25f / 6);
    time.advance(0.25);
    EXPECT_EQ(volume(), 0);

    // A ramp ends with its player.
    b.view->rampVolume(1, 2);
    time.advance(0.05);
    ASSERT_TRUE(play("clip.mkv"));
    time.advance(0.5);
    // The ramp towards 1 belonged to the replaced player, so the new one stays silent.
    EXPECT_EQ(volume(), 0);
}

TEST_F(BackdropTrailerTest, LeavingTheWindowReleasesTheTrailerForGood) {
    ASSERT_TRUE(play("clip.mkv"));
    b.view->setFrame({0, 0, 120, 60});
    b.view->layoutIfNeeded();
    // The player layer follows the view's layout, and without an animation, so the picture never
    // trails behind the frame.
    EXPECT_EQ(playerLayer()->frame(), gfx::Rect(0, 0, 120, 60));
    EXPECT_FALSE(playerLayer()->hasAnimations());

    b.view->removeFromSuperview();
    // Taking the view out of the window releases the trailer at once, with no fade to wait for.
    EXPECT_TRUE(idle());
    window->addSubview(b.view);
    // Half a second of real time with the manual clock moving too, so a trailer that came back or
    // a late event would show.
    pumpUntil([] { return false; }, 0.02, 0.5);
    EXPECT_TRUE(idle());
    EXPECT_TRUE(b.events.empty());
}

} // namespace

/*
 * Runs display links against a manually advanced clock, so that tick counts depend on the time
 * given to advance() and not on real delays. The main run loop and main screen are shared by the
 * tests: a link added to the loop ticks at the screen's rate until it is paused or invalidated.
 * The cases cover the rate itself, who keeps the link and its callback alive, and invalidation
 * from within the callback.
 */
#include "platform/ui/DisplayLink.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Screen.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::ui;

TEST(DisplayLink, FiresAtTheScreenRateInEveryMode) {
    test::ManualTime time;
    for (int fps : {60, 30}) {
        Screen::main().configure(Screen::main().bounds().size, Screen::main().scale(), fps);
        int ticks = 0;
        double last = 0;
        auto link = DisplayLink::make([&](DisplayLink& l) {
            ++ticks;
            last = l.timestamp();
        });
        link->addToMainRunLoop();
        core::RunLoop::main().setMode(core::RunLoopMode::Tracking); // common mode keeps firing
        // The extra nanosecond keeps a tick due at exactly one second from being lost to rounding.
        time.advance(1.0 + 1e-9);
        core::RunLoop::main().setMode(core::RunLoopMode::Default);
        EXPECT_EQ(ticks, fps);
        EXPECT_NEAR(last, time.now(), 1.0 / fps);
        EXPECT_NEAR(link->duration(), 1.0 / fps, 1e-12);
        link->invalidate();
        time.advance(1);
        EXPECT_EQ(ticks, fps);
    }
    // The screen outlives the test, so its rate goes back to 60.
    Screen::main().configure(Screen::main().bounds().size, Screen::main().scale(), 60);
}

TEST(DisplayLink, HoldsItsTargetUntilInvalidated) {
    test::ManualTime time;
    auto target = std::make_shared<int>(0);
    std::weak_ptr<int> weak = target;
    std::weak_ptr<DisplayLink> weakLink;
    {
        auto link = DisplayLink::make([target](DisplayLink&) { ++*target; });
        link->addToMainRunLoop();
        weakLink = link;
    }
    // From here the callback's captured copy alone keeps the integer alive.
    target.reset();
    time.advance(0.1);
    ASSERT_FALSE(weak.expired()); // the run loop holds the link, the link its target
    // At 60 Hz, 0.1 s holds about six ticks; five leaves room for the edge.
    EXPECT_GE(*weak.lock(), 5);
    auto link = weakLink.lock();
    link->setPaused(true);
    const int before = *weak.lock();
    time.advance(0.1);
    EXPECT_EQ(*weak.lock(), before);
    link->invalidate();
    // The local reference has to go too, or weakLink could not expire.
    link.reset();
    time.advance(0.1);
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(weakLink.expired());
}

TEST(DisplayLink, TargetMayInvalidateItsLink) {
    test::ManualTime time;
    int ticks = 0;
    auto link = DisplayLink::make([&](DisplayLink& l) {
        if (++ticks == 3) l.invalidate();
    });
    link->addToMainRunLoop(core::RunLoopMode::Default);
    time.advance(1);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(link->isValid());
}

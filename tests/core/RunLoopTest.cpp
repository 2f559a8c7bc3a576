/*
 * Checks the main run loop and its timers: firing dates, modes, posted tasks, turn observers and
 * stopping. Most timer tests make a ManualTime first and move it by hand, so they need no real
 * waiting and their dates are exact. The loop is one object for the whole process, so a test that
 * changes its mode or adds an observer puts that back.
 */
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vorn;
using core::RunLoop;
using core::RunLoopMode;
using core::Timer;

TEST(RunLoop, RepeatingTimerFiresOnEveryIntervalWithManualClock) {
    test::ManualTime time;
    std::vector<double> fired;
    auto timer = Timer::scheduled(0.5, true, [&](Timer&) { fired.push_back(time.now()); });
    const double start = time.now();
    // Covers the dates 0.5, 1.0 and 1.5; the next, 2.0, is out of reach. The callback reads its
    // own firing date from the clock and not the end of the advance.
    time.advance(1.6);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_DOUBLE_EQ(fired[0] - start, 0.5);
    EXPECT_DOUBLE_EQ(fired[2] - start, 1.5);
    timer->invalidate();
    time.advance(2);
    EXPECT_EQ(fired.size(), 3u);
}

// Created as a, b, c but due at 0.3, 0.1 and 0.2, so the order has to come from the dates. Without
// its invalidate(), c would fire again at 0.4 and on.
TEST(RunLoop, TimersFireInDateOrderAndOneShotsOnce) {
    test::ManualTime time;
    std::string order;
    auto a = Timer::scheduled(0.3, false, [&](Timer&) { order += 'a'; });
    auto b = Timer::scheduled(0.1, false, [&](Timer&) { order += 'b'; });
    auto c = Timer::scheduled(0.2, true, [&](Timer& t) {
        order += 'c';
        t.invalidate(); // a timer may end itself from its callback
    });
    time.advance(1);
    EXPECT_EQ(order, "bca");
    // A one-shot timer is no longer valid once it has fired.
    EXPECT_FALSE(a->isValid());
}

TEST(RunLoop, DefaultModeTimersWaitWhileTracking) {
    test::ManualTime time;
    int normal = 0, common = 0;
    auto t1 = Timer::scheduled(0.1, true, [&](Timer&) { ++normal; });
    auto t2 = Timer::scheduled(
        0.1, true, [&](Timer&) { ++common; }, RunLoopMode::Common);
    RunLoop::main().setMode(RunLoopMode::Tracking);
    // Fires due at 0.1, 0.2 and 0.3 fall in this span, which gives the common timer its 3.
    time.advance(0.35);
    // Set back before the checks, since later tests use the same loop in its default mode.
    RunLoop::main().setMode(RunLoopMode::Default);
    EXPECT_EQ(normal, 0);
    EXPECT_EQ(common, 3);
    t1->invalidate();
    t2->invalidate();
}

TEST(RunLoop, TimerReleasesWhatItHoldsWhenInvalidated) {
    test::ManualTime time;
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> weak = held;
    auto timer = Timer::scheduled(1, true, [held](Timer&) {});
    // From here the copy inside the timer's callback is the one owner left.
    held.reset();
    EXPECT_FALSE(weak.expired());
    // The callback must be dropped at once, although the timer itself is still held here.
    timer->invalidate();
    EXPECT_TRUE(weak.expired());
}

TEST(RunLoop, PostFromAnotherThreadRunsOnMainThread) {
    // Plain flags are enough: the worker merely posts, and the task that writes them runs on the
    // main thread inside runUntil(), which also reads them.
    bool onMain = false, done = false;
    std::thread worker([&] {
        RunLoop::main().post([&] {
            onMain = RunLoop::main().isMainThread();
            done = true;
        });
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return done; }, 5));
    worker.join();
    EXPECT_TRUE(onMain);
}

TEST(RunLoop, TurnObserversRunAfterTasksOfTheTurn) {
    std::string order;
    // Added before the task is posted, yet it runs after it. The second runOnce() shows that a
    // removed observer is not called.
    auto id = RunLoop::main().addTurnObserver([&] { order += 'o'; });
    RunLoop::main().post([&] { order += 't'; });
    RunLoop::main().runOnce();
    RunLoop::main().removeTurnObserver(id);
    RunLoop::main().runOnce();
    EXPECT_EQ(order, "to");
}

TEST(RunLoop, RealClockTimerFiresDuringRun) {
    int count = 0;
    auto timer = Timer::scheduled(0.01, true, [&](Timer& t) {
        if (++count == 3) {
            t.invalidate();
            // run() does not return by itself here; the third fire ends it. No ManualTime is made,
            // so real time passes, about 30 ms.
            RunLoop::main().stop();
        }
    });
    RunLoop::main().run();
    EXPECT_EQ(count, 3);
}

TEST(RunLoop, ARepeatingTimersCallbackKeepsItsStateAcrossFires) {
    test::ManualTime time;
    std::vector<int> steps;
    // The count lives in the lambda's own capture, so the timer has to call one stored callback
    // each time. Calling a fresh copy would give 1 at each fire and never reach 3.
    auto timer = Timer::scheduled(0.05, true, [&steps, step = 0](Timer& t) mutable {
        steps.push_back(++step);
        if (step == 3) t.invalidate();
    });
    time.advance(1);
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
}

/*
 * Checks serial queues, which run their tasks on a worker thread, and the main queue, which hands
 * its tasks to the main run loop. Work sent to the main queue needs the test thread to turn that
 * loop, so such tests wait in runUntil() with a limit of 5 seconds. The last two tests cover the
 * end of a queue's life, with tasks still waiting and from inside its own task.
 */
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using namespace vorn::core;

TEST(DispatchQueue, SerialQueueRunsTasksInOrderOnOneThread) {
    auto q = DispatchQueue::makeSerial("org.vornmedia.test");
    EXPECT_EQ(q->label(), "org.vornmedia.test");
    std::vector<int> seen;
    std::set<std::thread::id> threads;
    // The containers need no lock: the worker alone touches them until the sync below returns.
    for (int i = 0; i < 100; ++i)
        q->async([&, i] {
            seen.push_back(i);
            threads.insert(std::this_thread::get_id());
        });
    // An empty task sent last. When it has run, the 100 before it have too.
    q->sync([] {});
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[i], i);
    EXPECT_EQ(threads.size(), 1u);
    // The tasks ran on the worker and not on the calling thread.
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(DispatchQueue, IsCurrentAndSyncFromInside) {
    auto q = DispatchQueue::makeSerial("q");
    EXPECT_FALSE(q->isCurrent());
    bool inside = false, nested = false;
    q->sync([&] {
        inside = q->isCurrent() && DispatchQueue::current() == q.get();
        q->sync([&] { nested = true; }); // runs at once instead of waiting on itself
    });
    EXPECT_TRUE(inside);
    EXPECT_TRUE(nested);
    EXPECT_TRUE(DispatchQueue::main().isCurrent());
}

TEST(DispatchQueue, MainQueuePostsIntoTheMainRunLoop) {
    auto q = DispatchQueue::makeSerial("q");
    std::atomic<bool> ran{false};
    bool onMain = false;
    q->async([&] {
        // A hop from the worker to the main queue; nothing runs there until the loop below turns.
        DispatchQueue::main().async([&] {
            onMain = RunLoop::main().isMainThread();
            ran = true;
        });
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return ran.load(); }, 5));
    EXPECT_TRUE(onMain);
}

TEST(DispatchQueue, DroppingTheQueueStillRunsQueuedTasks) {
    std::atomic<int> count{0};
    {
        auto q = DispatchQueue::makeSerial("q");
        for (int i = 0; i < 10; ++i)
            q->async([&] {
                // Slows the tasks so that some are still waiting when the block ends and drops the
                // queue.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++count;
            });
    }
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return count.load() == 10; }, 5));
}

TEST(DispatchQueue, LastReferenceReleasedInsideItsOwnTask) {
    auto q = DispatchQueue::makeSerial("q");
    std::atomic<bool> done{false};
    // The call goes through a plain pointer because q itself is moved into the task. The lambda is
    // mutable so that it can reset its captured copy.
    auto* raw = q.get();
    raw->async([q = std::move(q), &done]() mutable {
        // Tearing down here must not join the worker, which would then be waiting for itself.
        q.reset(); // the queue object dies on its own worker
        done = true;
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }, 5));
}

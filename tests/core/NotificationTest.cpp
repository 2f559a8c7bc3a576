/*
 * Checks three ways of passing events on: notifications by name and sender, observers of a single
 * value, and log records. An observer with a queue gets its notification when that queue runs,
 * here when the main run loop is drained, while one without a queue is called inside post(). The
 * notification centre is shared by the whole process, so each test removes the observers it adds.
 */
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Observable.h"
#include "platform/core/RunLoop.h"

#include <gtest/gtest.h>

using namespace vorn::core;

TEST(NotificationCenter, DeliversByNameAndSenderOnTheQueueGiven) {
    auto& nc = NotificationCenter::shared();
    // These serve as senders by their addresses; their values are not read.
    int senderA = 0, senderB = 0;
    std::vector<std::string> got;
    auto t1 = nc.addObserver("ended", &senderA, &DispatchQueue::main(), [&](const Notification& n) {
        EXPECT_TRUE(RunLoop::main().isMainThread());
        got.push_back("a:" + n.name);
    });
    auto t2 = nc.addObserver("ended", nullptr, nullptr, [&](const Notification&) { got.push_back("any"); });
    nc.post({"ended", &senderB, {}});
    nc.post({"ended", &senderA, {}});
    nc.post({"other", &senderA, {}});
    RunLoop::main().drain();
    // "any" comes first, twice, because that observer runs inside the two "ended" posts. "a:ended"
    // waits for drain(), and comes once because the first post had another sender. "other" matches
    // neither observer.
    EXPECT_EQ(got, (std::vector<std::string>{"any", "any", "a:ended"}));
    // The callbacks refer to locals of this test, so they must not outlive it.
    nc.removeObserver(t1);
    nc.removeObserver(t2);
    nc.post({"ended", &senderA, {}});
    RunLoop::main().drain();
    EXPECT_EQ(got.size(), 3u);
}

TEST(NotificationCenter, RemovedObserverMissesAPostAlreadyQueued) {
    auto& nc = NotificationCenter::shared();
    int calls = 0;
    auto t = nc.addObserver("n", nullptr, &DispatchQueue::main(), [&](const Notification&) { ++calls; });
    nc.post({"n", nullptr, {}});
    // The delivery is already waiting in the main queue, so being removed has to be looked at
    // again when it runs.
    nc.removeObserver(t);
    RunLoop::main().drain();
    EXPECT_EQ(calls, 0);
}

TEST(Observable, NewValuesUntilTheHandleIsInvalidated) {
    Observable<int> status(0);
    std::vector<int> seen;
    auto h = status.observe([&](const int& v) { seen.push_back(v); });
    status.set(1);
    status.set(2);
    h->invalidate();
    status.set(3);
    // The starting value 0 is not reported; an observer hears of changes made after it was added.
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(status.observerCount(), 0u);
}

TEST(Log, CaptureSeesTextAndSyslogFormRedactsArguments) {
    log::Capture capture;
    // The argument stays apart from the format, which lets one record give both the full text and
    // a form with the argument hidden.
    log::error("Cannot read ASS file: %s", {"/secret/path.ass"});
    auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text(), "Cannot read ASS file: /secret/path.ass");
    EXPECT_EQ(records[0].redacted(), "Cannot read ASS file: <private>");
    EXPECT_TRUE(capture.contains("Cannot read ASS file: /secret/path.ass"));
}

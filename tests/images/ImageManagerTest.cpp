/*
 * Drives an ImageManager against a local TestServer, a mute port and fixture files, then checks
 * what came back, which cache it came from, how many requests reached the server and which error a
 * failure carries. The fixture gives each test its own temporary folder, server and manager.
 * Completions arrive through the main run loop, so a test starts its loads and then has to pump
 * that loop until the expected number has arrived. Tests that depend on timing hold transfers at
 * the server's gate, wait until the server or the HTTP client reports the wanted state, and only
 * then go on.
 */
#include "platform/images/ImageManager.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/images/ImagePrefetcher.h"
#include "tests/images/TestServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vorn::images;
using vorn::core::RunLoop;
using Code = LoadError::Code;
using vorn::images::PixelSize;

namespace {

// A fixture that cannot be read gives an empty string, so a missing file shows up as a failed
// comparison in the test that uses it.
std::string fixtureBytes(const std::string& name) {
    return vorn::core::paths::readFile(vorn::test::fixturePath("images/" + name)).value_or(std::string());
}

// Collects completions; every one must arrive on the main thread.
struct Completions {
    // Kept in order of completion, which need not be the order in which the loads were started.
    std::vector<LoadResult> results;
    // The callback holds a plain pointer to this object, so the object must stay in place while
    // loads that were given it can still complete. One object may hand out many callbacks, and
    // they all append to the same list.
    LoadCompletion add() {
        return [this](const LoadResult& r) {
            EXPECT_TRUE(RunLoop::main().isMainThread());
            results.push_back(r);
        };
    }
    // Pumps the main loop, since the completions run there; blocking the main thread in any other
    // way would keep them from arriving. Returns once at least n are there, so a test that must
    // rule out extra ones has to check the size itself.
    bool waitFor(std::size_t n) {
        return RunLoop::main().runUntil([&] { return results.size() >= n; }, 10);
    }
};

class ImageLoading : public ::testing::Test {
protected:
    // The tests provoke many failures on purpose; the echo is off while they run and back on
    // afterwards.
    void SetUp() override { vorn::core::log::setEchoToStandardError(false); }
    void TearDown() override { vorn::core::log::setEchoToStandardError(true); }

    // Whatever disk directory the caller set is replaced by the test's own. All managers made
    // within one test therefore share one disk cache, while memory contents and settings start
    // afresh with each of them.
    std::shared_ptr<ImageManager> make(ImageManager::Config config = {}) {
        config.diskDirectory = dir.file("cache");
        return std::make_shared<ImageManager>(config);
    }

    // One load, waited for.
    LoadResult load(const std::string& url, LoadOptions options = {}) {
        Completions got;
        manager->loadImage(url, options, got.add());
        EXPECT_TRUE(got.waitFor(1)) << url;
        // After a timeout the expectation has already failed; the empty result lets the calling
        // test go on instead of reading the front of an empty list.
        return got.results.empty() ? LoadResult{} : got.results.front();
    }

    // The order of these members matters: make() reads dir while manager is being initialised, and
    // destruction runs backwards, so the fixture lets go of its manager before the server and the
    // folder disappear.
    vorn::test::TempDir dir;
    vorn::test::TestServer server;
    std::shared_ptr<ImageManager> manager = make();
};

// A port that accepts connections and never answers.
class SilentPort {
public:
    // The address is zeroed, so bind() gets port 0 and the system picks a free one, which
    // getsockname() then reads back. Nothing ever calls accept(): the kernel completes connections
    // into the backlog of 64, so a client connects, sends its request and waits.
    SilentPort() {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        socklen_t len = sizeof addr;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 64) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            ADD_FAILURE() << "cannot open a silent port";
        port = ntohs(addr.sin_port);
    }
    ~SilentPort() { ::close(fd); }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

private:
    int fd = -1;
    int port = 0;
};

} // namespace

TEST_F(ImageLoading, LoadsOverHttpWithTheServedBytes) {
    const std::string url = server.url("/img/quad-lossless.webp");
    auto r = load(url);
    ASSERT_TRUE(r.image);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.cacheType, CacheType::None);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.url, url);
    ASSERT_TRUE(r.data);
    EXPECT_EQ(*r.data, fixtureBytes("quad-lossless.webp"));
    EXPECT_EQ(r.image->pixelAt(12, 12), 0x80808080u);
    EXPECT_EQ(r.image->scale(), 1.0);
    // The URL is built anew here, so the hit depends on equal text. The request count of 1 below
    // confirms that the second load never went to the server.
    EXPECT_EQ(load(server.url("/img/quad-lossless.webp")).cacheType, CacheType::Memory);
    EXPECT_EQ(server.requests("/img/quad-lossless.webp"), 1);
}

TEST_F(ImageLoading, LoadsFilesByUrlAndByPathWithTheScaleOfTheirName) {
    // The name says JPEG and the bytes are PNG, so this case passes only if the decoder goes by
    // content. The "@2x" in the name supplies the scale.
    ASSERT_TRUE(
        vorn::core::paths::writeFile(dir.file("mark@2x.jpg"), fixtureBytes("quad.png"))); // a PNG inside
    const struct {
        std::string url;
        double scale;
    } cases[] = {
        {vorn::core::Url::fromPath(vorn::test::fixturePath("images/quad.avif")).absoluteString(), 1},
        {vorn::test::fixturePath("images/quad.jpg"), 1},
        {dir.file("mark@2x.jpg"), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto r = load(c.url);
        ASSERT_TRUE(r.image);
        EXPECT_EQ(r.cacheType, CacheType::None);
        EXPECT_EQ(r.image->scale(), c.scale);
        // The images are 16 pixels wide and width() is in points: at scale 1 that is 16, and for
        // the "@2x" copy 16 / 2 = 8.
        EXPECT_EQ(r.image->width(), 16 / c.scale);
        EXPECT_EQ(load(c.url).cacheType, CacheType::Memory);
    }
}

TEST_F(ImageLoading, RepeatedLoadsComeFromMemoryThenFromDiskWithoutARequest) {
    const std::string url = server.url("/img/quad.png");
    EXPECT_EQ(load(url).cacheType, CacheType::None);
    EXPECT_EQ(load(url).cacheType, CacheType::Memory);
    // Only memory is emptied, so the next load has to be answered from disk.
    manager->memoryCache().clear();
    auto fromDisk = load(url);
    ASSERT_TRUE(fromDisk.image);
    EXPECT_EQ(fromDisk.cacheType, CacheType::Disk);
    ASSERT_TRUE(fromDisk.data);
    EXPECT_EQ(*fromDisk.data, fixtureBytes("quad.png"));
    EXPECT_EQ(load(url).cacheType, CacheType::Memory); // the disk hit went back into memory
    EXPECT_EQ(server.requests("/img/quad.png"), 1);

    // A memory cache too small for the image: every later load is a disk hit.
    ImageManager::Config tiny;
    tiny.memoryCapacityBytes = 100;
    manager = make(tiny);
    // A path not used above, because the new manager works on the same disk directory and would
    // find quad.png there at once.
    const std::string other = server.url("/img/quad.jpg");
    EXPECT_EQ(load(other).cacheType, CacheType::None);
    EXPECT_EQ(load(other).cacheType, CacheType::Disk);
    EXPECT_EQ(server.requests("/img/quad.jpg"), 1);
}

TEST_F(ImageLoading, DamagedDiskEntryIsLoadedAgainFromTheSource) {
    const std::string poster = fixtureBytes("poster.jpg");
    // Two kinds of damage: bytes that are no image at all, and the first half of a real one, which
    // still starts like a valid JPEG.
    for (const std::string& damage : {std::string("not an image"), poster.substr(0, poster.size() / 2)}) {
        // A new manager has an empty memory cache, and clearing the disk removes the good poster
        // that the first pass stored. Without both steps the second pass could be answered without
        // touching the damaged entry.
        manager = make();
        manager->diskCache().clear();
        const std::string url = server.url("/img/poster.jpg");
        // The server counts on across both passes, so the check is relative: the first pass goes
        // from 0 to 1, the second from 1 to 2.
        const int before = server.requests("/img/poster.jpg");
        ASSERT_TRUE(manager->diskCache().write(url, damage));
        auto r = load(url);
        ASSERT_TRUE(r.image);
        EXPECT_EQ(r.image->pixelWidth(), 342);
        EXPECT_EQ(r.cacheType, CacheType::None);
        EXPECT_EQ(server.requests("/img/poster.jpg"), before + 1);
        // The fresh download has to overwrite the damaged entry, or each later start would fetch
        // the poster again.
        EXPECT_EQ(manager->diskCache().read(url), poster);
    }
}

// A body that stops half way without the transfer telling (no Content-Length) is a failed load
// that is not remembered as failed, reaches neither cache and is fetched again next time.
TEST_F(ImageLoading, ACutOffImageReachesNeitherCacheAndIsFetchedAgain) {
    for (const char* file : {"poster.jpg", "poster.png", "poster.webp"}) {
        SCOPED_TRACE(file);
        const std::string path = std::string("/cut/") + file, url = server.url(path);
        for (int attempt = 1; attempt <= 2; ++attempt) {
            auto r = load(url);
            EXPECT_FALSE(r.image);
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.error->code, Code::Truncated) << r.error->message;
            // The count must rise with each attempt, 1 and then 2. Had the first failure been
            // remembered, the second load would be refused with no request and the count would
            // stay at 1.
            EXPECT_EQ(server.requests(path), attempt);
        }
        EXPECT_FALSE(manager->hasFailed(url));
        EXPECT_FALSE(manager->memoryCache().contains(url));
        EXPECT_FALSE(manager->diskCache().read(url));
    }
}

// Loads of one URL for two sizes share the transfer and get the larger; the memory cache then
// serves what that covers, and the disk cache the rest without a request.
TEST_F(ImageLoading, LoadsDecodeToTheirTargetSize) {
    // The gate keeps the transfer open until both loads have been started; an ungated one might
    // finish before the second load could join it.
    const std::string url = server.url("/gated/poster.jpg");
    Completions got;
    manager->loadImage(url, {.targetPixelSize = {90, 135}}, got.add());
    manager->loadImage(url, {.targetPixelSize = {180, 270}}, got.add());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.inFlight() == 1; }, 10));
    server.openGate();
    ASSERT_TRUE(got.waitFor(2));
    for (const auto& r : got.results) {
        ASSERT_TRUE(r.image);
        EXPECT_EQ(r.image->pixelWidth(), 180);
        EXPECT_EQ(r.image->pixelHeight(), 270);
        EXPECT_DOUBLE_EQ(r.image->width(), 342); // the same size in points as the whole poster
    }
    // The rows depend on their order, as each starts from what the last one left in memory. The
    // 180 pixel image covers a target of 90 but not 300, so the second row decodes from disk. An
    // empty target asks for the whole image, so memory holding 300 is not enough and disk gives
    // 342. That whole image then covers 300, and the last row gets 342 pixels from memory.
    const struct {
        PixelSize target;
        CacheType from;
        int pixelWidth;
    } next[] = {
        {{90, 135}, CacheType::Memory, 180},
        {{300, 450}, CacheType::Disk, 300},
        {{}, CacheType::Disk, 342},
        {{300, 450}, CacheType::Memory, 342},
    };
    for (const auto& n : next) {
        auto r = load(url, {.targetPixelSize = n.target});
        ASSERT_TRUE(r.image);
        EXPECT_EQ(r.cacheType, n.from) << n.target.width;
        EXPECT_EQ(r.image->pixelWidth(), n.pixelWidth) << n.target.width;
    }
    EXPECT_EQ(server.requests("/gated/poster.jpg"), 1);
}

// Decodes take their share of a memory budget: under one that holds a single small decode, many
// loads at once all complete, and a decode that alone needs more than the budget is refused.
TEST_F(ImageLoading, DecodesShareTheMemoryBudget) {
    ImageManager::Config tight;
    // 400 << 10 is 409,600 bytes, which has to hold a 40 by 60 decode but not the whole poster.
    tight.decodeMemoryBytes = 400u << 10;
    manager = make(tight);
    Completions got;
    const std::string poster = vorn::test::fixturePath("images/poster.jpg");
    for (int i = 0; i < 30; ++i) {
        const std::string copy = dir.file("poster" + std::to_string(i) + ".jpg");
        // Thirty names for one file give thirty different URLs. Loads of a single URL would be
        // joined and decoded once, leaving nothing to compete for the budget. Hard links need both
        // folders on the same file system.
        std::filesystem::create_hard_link(poster, copy);
        manager->loadImage(copy, {.targetPixelSize = {40, 60}}, got.add());
    }
    ASSERT_TRUE(got.waitFor(30));
    for (const auto& r : got.results)
        EXPECT_TRUE(r.image && r.image->pixelWidth() == 40);
    // Without a target size the poster is decoded in full. Such a decode can never fit the budget,
    // so it must end with an error instead of waiting for memory to be released.
    auto whole = load(poster);
    ASSERT_TRUE(whole.error);
    EXPECT_EQ(whole.error->code, Code::TooLarge);
}

// As many transfers as may run at once to a host that never answers, then one to a good host.
TEST_F(ImageLoading, AStalledHostLeavesSlotsToOtherHosts) {
    SilentPort silent;
    Completions stalled, good;
    // Read from a default Config, as the fixture's manager uses the same defaults; a changed
    // default keeps filling exactly the allowed number of slots. Each URL differs, so no two loads
    // share a transfer.
    for (int i = 0; i < ImageManager::Config{}.http.maxTransfers; ++i)
        manager->loadImage(silent.url("/poster" + std::to_string(i) + ".jpg"), {}, stalled.add());
    manager->loadImage(server.url("/img/quad.png"), {}, good.add());
    ASSERT_TRUE(good.waitFor(1));
    EXPECT_TRUE(good.results[0].image);
    // Shows that the good load got through while the stalled ones were still pending, not because
    // one of them had given up and freed its slot.
    EXPECT_TRUE(stalled.results.empty());
}

TEST_F(ImageLoading, AVisibleLoadTakesTheSlotOfARunningPrefetch) {
    ImageManager::Config one;
    one.http.maxTransfers = 1;
    manager = make(one);
    Completions prefetched, shown;
    manager->prefetchImage(server.url("/gated/quad.jpg"), prefetched.add());
    // The prefetch must hold the only slot before the visible load starts; otherwise the visible
    // one might simply go first and nothing would be displaced.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.inFlight() == 1; }, 10));
    manager->loadImage(server.url("/img/quad.png"), {}, shown.add());
    ASSERT_TRUE(shown.waitFor(1));
    EXPECT_TRUE(shown.results[0].image);
    EXPECT_TRUE(prefetched.results.empty());
    server.openGate(); // the prefetch starts over and completes
    ASSERT_TRUE(prefetched.waitFor(1));
    EXPECT_TRUE(prefetched.results[0].image);
    // The gated path appears twice: once for the transfer that was interrupted and once for its
    // restart. The server notes a request on arrival, before it waits at the gate, so the
    // interrupted one is listed too.
    const std::vector<std::string> expected = {"/gated/quad.jpg", "/img/quad.png", "/gated/quad.jpg"};
    EXPECT_EQ(server.arrivals(), expected);
}

TEST_F(ImageLoading, ALoadWhoseTransferCannotBeSetUpCompletesWithAnError) {
    auto refusals = std::make_shared<std::atomic<int>>(1);
    ImageManager::Config refusing;
    // fetch_sub returns the value before the subtraction: the first call sees 1 and refuses, the
    // second sees 0 and lets the transfer through. The counter is shared and atomic because the
    // hook outlives this scope inside the manager and may run on another thread.
    refusing.http.failHandle = [refusals] { return refusals->fetch_sub(1) > 0; };
    manager = make(refusing);
    const std::string url = server.url("/img/quad.png");
    auto r = load(url);
    EXPECT_FALSE(r.image);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, Code::Unavailable);
    EXPECT_FALSE(manager->hasFailed(url)); // not the URL's fault
    EXPECT_TRUE(load(url).image);
}

TEST_F(ImageLoading, ASmallDecodeDoesNotWaitBehindALongOne) {
    // Held by shared pointer, so the hook's copy stays valid for a decode thread even if a failed
    // assertion leaves the test early.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::atomic<bool> holding{false};
    };
    auto gate = std::make_shared<Gate>();
    ImageManager::Config two;
    two.decodeThreads = 2;
    two.willDecode = [gate](const std::string& url) { // holds the poster's decode until released
        if (url.find("poster") == std::string::npos) return;
        gate->holding = true;
        std::unique_lock lock(gate->mutex);
        // The limit of ten seconds lets a decode thread go on when the test stops before opening
        // the gate, so tearing down the manager cannot hang.
        gate->opened.wait_for(lock, std::chrono::seconds(10), [&] { return gate->open; });
    };
    manager = make(two);
    Completions big, small;
    manager->loadImage(vorn::test::fixturePath("images/poster.png"), {}, big.add());
    // Only when the poster really occupies one of the two threads does the small load prove
    // anything.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return gate->holding.load(); }, 10));
    manager->loadImage(vorn::test::fixturePath("images/quad.png"), {}, small.add());
    EXPECT_TRUE(small.waitFor(1));
    EXPECT_TRUE(big.results.empty());
    {
        std::lock_guard lock(gate->mutex);
        // Set under the mutex, so the change cannot fall between the waiting thread's check and
        // its going to sleep, where the notification would be lost.
        gate->open = true;
    }
    gate->opened.notify_all();
    ASSERT_TRUE(big.waitFor(1));
    EXPECT_TRUE(big.results[0].image);
}

// Not knowing the size it will be drawn at, a prefetch keeps a small image whole in memory, and a
// large one only on disk once it has decoded in full; a cut one goes nowhere.
TEST_F(ImageLoading, PrefetchKeepsLargeImagesOnDiskOnly) {
    ImageManager::Config config;
    // The limit is 10,000 pixels in all. The quad images, 16 pixels wide, are below it, and the
    // poster, 342 wide, is above.
    config.prefetchWholePixels = 100 * 100;
    manager = make(config);
    Completions got;
    const std::string large = server.url("/img/poster.jpg"), small = server.url("/img/quad.png"),
                      cut = server.url("/cut/poster.jpg");
    for (const auto& url : {large, small, cut})
        manager->prefetchImage(url, got.add());
    ASSERT_TRUE(got.waitFor(3));
    // The three prefetches may finish in any order, so results are found by URL. An unknown URL
    // gives an empty result, which has neither image nor error.
    auto result = [&](const std::string& url) {
        for (const auto& r : got.results)
            if (r.url == url) return r;
        return LoadResult{};
    };
    // Neither image nor error is how a successful prefetch of a large image looks: the bytes were
    // stored but no picture is handed over.
    EXPECT_FALSE(result(large).image);
    EXPECT_FALSE(result(large).error);
    EXPECT_FALSE(manager->memoryCache().contains(large));
    EXPECT_EQ(manager->diskCache().read(large), fixtureBytes("poster.jpg"));
    EXPECT_TRUE(result(small).image);
    EXPECT_TRUE(manager->memoryCache().contains(small));
    ASSERT_TRUE(result(cut).error);
    EXPECT_EQ(result(cut).error->code, Code::Truncated);
    EXPECT_FALSE(manager->diskCache().read(cut));

    auto shown = load(large, {.targetPixelSize = {180, 270}});
    EXPECT_EQ(shown.cacheType, CacheType::Disk);
    EXPECT_EQ(server.requests("/img/poster.jpg"), 1);
}

TEST_F(ImageLoading, FailuresComeWithAnErrorAndNoImage) {
    // A status is expected only where the HTTP answer itself caused the failure. For the redirect
    // it is the 302 that was not followed; for "/broken" it is 0, as the transfer went well and
    // only the content was bad.
    const struct {
        std::string url;
        Code code;
        long status;
    } cases[] = {
        {server.url("/missing"), Code::Http, 404},
        {server.url("/broken"), Code::BadData, 0},
        {server.url("/to-file"), Code::Transfer, 302}, // a redirect may not leave HTTP
        {"ftp://127.0.0.1/a.png", Code::InvalidUrl, 0},
        {"", Code::InvalidUrl, 0},
        {"not a url", Code::InvalidUrl, 0},
        {dir.file("absent.png"), Code::NotFound, 0},
        {dir.path(), Code::NotFound, 0}, // a folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto r = load(c.url);
        EXPECT_FALSE(r.image);
        EXPECT_FALSE(r.data);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->code, c.code);
        EXPECT_EQ(r.error->httpStatus, c.status);
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.cacheType, CacheType::None);
    }
    // Bad data from a complete transfer is remembered, unlike a cut body or a timeout.
    ASSERT_TRUE(manager->hasFailed(server.url("/broken")));

    ImageManager::Config small;
    // The poster is larger than 1000 bytes, so the limit on the body ends the load before there is
    // anything to decode.
    small.http.maxBodyBytes = 1000;
    manager = make(small);
    auto big = load(server.url("/img/poster.jpg"));
    ASSERT_TRUE(big.error);
    EXPECT_EQ(big.error->code, Code::TooLarge);
}

TEST_F(ImageLoading, FailedUrlIsRefusedAtOnceUnlessRetried) {
    // The server answers the first request to this path with 404 and later ones with the image, so
    // a second request would succeed if it were made.
    const std::string url = server.url("/flaky/quad.png");
    EXPECT_EQ(load(url).error->httpStatus, 404);
    auto refused = load(url);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, Code::FailedBefore);
    EXPECT_EQ(server.requests("/flaky/quad.png"), 1);

    // The retry gets past the remembered failure, which makes the second request, and its success
    // clears the mark.
    auto retried = load(url, {.retryFailed = true});
    ASSERT_TRUE(retried.image);
    EXPECT_EQ(server.requests("/flaky/quad.png"), 2);
    EXPECT_FALSE(manager->hasFailed(url));
}

TEST_F(ImageLoading, TimeoutFailsButIsNotRememberedAsFailed) {
    SilentPort silent;
    ImageManager::Config quick;
    quick.http.totalTimeoutMs = 300;
    manager = make(quick);
    const std::string url = silent.url("/poster.png");
    // The second round is the real check: a remembered failure would give FailedBefore instead of
    // another Timeout.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto r = load(url);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->code, Code::Timeout);
    }
    EXPECT_FALSE(manager->hasFailed(url));
}

TEST_F(ImageLoading, FollowsRedirects) {
    auto r = load(server.url("/redirect/quad.jpg"));
    ASSERT_TRUE(r.image);
    // The result carries the URL that was asked for, not the redirect's target, so callers can
    // match it to their request.
    EXPECT_EQ(r.url, server.url("/redirect/quad.jpg"));
    EXPECT_EQ(server.requests("/img/quad.jpg"), 1);
}

TEST_F(ImageLoading, CancelledLoadNeverCompletesAndItsTransferStops) {
    Completions got;
    auto handle = manager->loadImage(server.url("/slow"), {}, got.add());
    // Both sides are checked, so the cancel hits a transfer that is truly under way and not one
    // still queued.
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return server.requests("/slow") == 1 && manager->httpClient().runningCount() == 1; }, 10));
    handle->cancel();
    EXPECT_TRUE(handle->isCancelled());
    EXPECT_TRUE(RunLoop::main().runUntil(
        [&] { return server.clientLeft() && manager->httpClient().runningCount() == 0; }, 10));
    EXPECT_EQ(manager->pendingCount(), 0u);

    // Cancelled after its result was posted but before it ran: still nothing. The main loop must
    // not run meanwhile, so this waits for the workers without it.
    auto late = manager->loadImage(server.url("/img/quad.png"), {}, got.add());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Nothing pending means the workers are done with the load, and its completion sits in the
    // main loop's queue.
    while (manager->pendingCount() != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    late->cancel();
    auto hit = manager->loadImage(server.url("/img/quad.png"), {}, got.add()); // a memory hit, posted
    hit->cancel();
    // Runs whatever was posted; without it the empty list would only show that the loop had not
    // run yet.
    RunLoop::main().drain();
    EXPECT_TRUE(got.results.empty());
    EXPECT_EQ(server.requests("/img/quad.png"), 1);
}

TEST_F(ImageLoading, LoadsOfOneUrlShareOneTransfer) {
    const std::string url = server.url("/gated/quad.png");
    Completions got;
    manager->loadImage(url, {}, got.add());
    auto dropped = manager->loadImage(url, {}, got.add());
    // A different option must not split the load off into a transfer of its own.
    manager->loadImage(url, {.retryFailed = true}, got.add());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.inFlight() == 1; }, 10));
    dropped->cancel(); // the others still wait for it: the transfer goes on
    server.openGate();
    ASSERT_TRUE(got.waitFor(2));
    // waitFor() is satisfied with two results, so the queue is run once more to expose a third
    // from the cancelled load.
    RunLoop::main().drain();
    EXPECT_EQ(got.results.size(), 2u);
    for (const auto& r : got.results)
        EXPECT_TRUE(r.image);
    EXPECT_EQ(got.results[0].image, got.results[1].image);
    EXPECT_EQ(server.requests("/gated/quad.png"), 1);
    EXPECT_FALSE(server.clientLeft());
}

TEST_F(ImageLoading, TransfersAreBoundedAndNormalOnesGoBeforeLowOnes) {
    ImageManager::Config one;
    one.http.maxTransfers = 1;
    manager = make(one);
    // With a single slot the order of arrival at the server is the order in which the queue was
    // served. Six loads on five URLs leave one running and four waiting. Expected are the running
    // one, the normal avif, then the anim image raised to normal by its second load, and last the
    // two low ones in the order they were added.
    Completions got;
    manager->loadImage(server.url("/gated/quad.png"), {}, got.add());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.inFlight() == 1; }, 10));
    manager->loadImage(server.url("/gated/quad.jpg"), {.lowPriority = true}, got.add());
    manager->loadImage(server.url("/gated/quad-lossy.webp"), {.lowPriority = true}, got.add());
    manager->loadImage(server.url("/gated/quad.avif"), {}, got.add());
    manager->loadImage(server.url("/gated/quad-anim.webp"), {.lowPriority = true}, got.add());
    manager->loadImage(server.url("/gated/quad-anim.webp"), {}, got.add()); // raises the shared one
    // The gate stays shut until all four are queued; otherwise early ones would start before the
    // rest could be ranked against them.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return manager->httpClient().waitingCount() == 4; }, 10));
    EXPECT_EQ(manager->httpClient().runningCount(), 1u);
    server.openGate();
    ASSERT_TRUE(got.waitFor(6));
    const std::vector<std::string> expected = {"/gated/quad.png", "/gated/quad.avif", "/gated/quad-anim.webp",
                                               "/gated/quad.jpg", "/gated/quad-lossy.webp"};
    EXPECT_EQ(server.arrivals(), expected);
}

TEST_F(ImageLoading, LogsNeverShowQueryStringsOrUserInformation) {
    vorn::core::log::Capture capture;
    const std::string url = server.url("/missing?token=SECRET123");
    auto r = load("http://user:PASSWORD9@" + url.substr(7));
    ASSERT_TRUE(r.error);
    // Guards against an empty pass: if nothing was logged about this load, the absence of the
    // private parts would mean nothing.
    bool mentioned = false;
    for (const auto& text : capture.texts()) {
        EXPECT_EQ(text.find("SECRET123"), std::string::npos) << text;
        EXPECT_EQ(text.find("PASSWORD9"), std::string::npos) << text;
        mentioned |= text.find("/missing") != std::string::npos;
    }
    EXPECT_TRUE(mentioned);
}

TEST_F(ImageLoading, PrefetchFillsTheCachesAtLowPriority) {
    ImagePrefetcher prefetcher(manager, 2);
    // The list holds a duplicate, an empty string and text that is no URL. None of them may keep a
    // slot occupied, or the wait for both counts to reach zero would time out, and the duplicate
    // may not cause a second request.
    const std::vector<std::string> urls = {
        server.url("/img/quad.png"), server.url("/img/quad.jpg"), server.url("/img/quad.png"), "", "no url",
        server.url("/img/quad.avif")};
    prefetcher.prefetch(urls);
    EXPECT_LE(prefetcher.runningCount(), 2u);
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return prefetcher.runningCount() == 0 && prefetcher.waitingCount() == 0; }, 10));
    for (const char* path : {"/img/quad.png", "/img/quad.jpg", "/img/quad.avif"}) {
        EXPECT_EQ(load(server.url(path)).cacheType, CacheType::Memory) << path;
        EXPECT_EQ(server.requests(path), 1) << path;
    }
    prefetcher.prefetch({server.url("/img/quad.png")}); // already in memory: nothing to do
    EXPECT_EQ(prefetcher.runningCount() + prefetcher.waitingCount(), 0u);
}

TEST_F(ImageLoading, NewPrefetchListReplacesTheWaitingOne) {
    ImagePrefetcher prefetcher(manager, 1);
    prefetcher.prefetch({server.url("/gated/quad.png"), server.url("/gated/quad.jpg")});
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.inFlight() == 1; }, 10));
    // The limit is 1, so quad.png is running and quad.jpg waiting. The new list drops the waiting
    // one but leaves the running one alone, hence no arrival for quad.jpg.
    prefetcher.prefetch({server.url("/gated/quad.avif")});
    server.openGate();
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return prefetcher.runningCount() == 0 && prefetcher.waitingCount() == 0; }, 10));
    const std::vector<std::string> expected = {"/gated/quad.png", "/gated/quad.avif"};
    EXPECT_EQ(server.arrivals(), expected);
}

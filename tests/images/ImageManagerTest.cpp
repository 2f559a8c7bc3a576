/*
 * Runs the image manager against a local test server and checks where each result comes from:
 * memory first, then disk, then the source. Loads are asynchronous, and their completions arrive
 * through the main run loop, so a test has to run that loop before it can see a result. Request
 * counts and arrival order on the server show what really went over the network. Tests about
 * sharing, priority and prefetching hold responses behind the server's gate, so that the queue is
 * in a known state before anything finishes.
 */
#include "platform/images/ImageManager.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/images/ImagePrefetcher.h"
#include "tests/images/TestServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vorn::images;
using vorn::core::RunLoop;
using Code = LoadError::Code;

namespace {

// A missing fixture gives an empty string without a failure of its own; it shows up when the bytes
// are compared or decoded.
std::string fixtureBytes(const std::string& name) {
    return vorn::core::paths::readFile(vorn::test::fixturePath("images/" + name)).value_or(std::string());
}

// Collects completions; every one must arrive on the main thread.
struct Completions {
    std::vector<LoadResult> results;
    LoadCompletion add() {
        // The callback keeps a pointer to this object, so the object must stay in place while
        // loads that use it are pending. The result arrives by reference and is copied to outlive
        // the call.
        return [this](const LoadResult& r) {
            EXPECT_TRUE(RunLoop::main().isMainThread());
            results.push_back(r);
        };
    }
    // Returns once at least n results are in, so it does not notice extra ones. Tests that must
    // rule those out drain the loop afterwards and check the exact count.
    bool waitFor(std::size_t n) {
        return RunLoop::main().runUntil([&] { return results.size() >= n; }, 10);
    }
};

// Gives each test its own folder, server and manager. A test that needs other limits replaces the
// manager through make().
class ImageLoading : public ::testing::Test {
protected:
    // Many of these tests provoke failures on purpose. The echo setting lives outside the fixture,
    // so TearDown has to turn it back on for later tests.
    void SetUp() override { vorn::core::log::setEchoToStandardError(false); }
    void TearDown() override { vorn::core::log::setEchoToStandardError(true); }

    // The caller's disk directory is overwritten, so every manager made within one test uses the
    // same cache folder. Entries written by an earlier manager are therefore still on disk for the
    // next one.
    std::shared_ptr<ImageManager> make(ImageManager::Config config = {}) {
        config.diskDirectory = dir.file("cache");
        return std::make_shared<ImageManager>(config);
    }

    // One load, waited for.
    LoadResult load(const std::string& url, LoadOptions options = {}) {
        Completions got;
        manager->loadImage(url, options, got.add());
        EXPECT_TRUE(got.waitFor(1)) << url;
        // After a timeout this is an empty result, so the caller's own checks fail without reading
        // past the end of the vector.
        return got.results.empty() ? LoadResult{} : got.results.front();
    }

    // The order matters: make() reads dir while manager is being initialised, so dir must come
    // first. Destruction runs the other way, so the manager goes before the server and the folder.
    vorn::test::TempDir dir;
    vorn::test::TestServer server;
    std::shared_ptr<ImageManager> manager = make();
};

// A port that accepts connections and never answers.
class SilentPort {
public:
    // The port is left at zero so that the system picks a free one, which getsockname then writes
    // back into addr. Nothing calls accept: the kernel completes connections from the listen queue
    // by itself, so a client connects, sends its request and waits.
    SilentPort() {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        socklen_t len = sizeof addr;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 8) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            ADD_FAILURE() << "cannot open a silent port";
        // The socket address holds the port in network byte order; the URL needs it in host order.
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
    // The result carries the encoded bytes as served, not a re-encoding of the decoded pixels.
    EXPECT_EQ(*r.data, fixtureBytes("quad-lossless.webp"));
    EXPECT_EQ(r.image->pixelAt(12, 12), 0x80808080u);
    EXPECT_EQ(r.image->scale(), 1.0);
    // The second load must be answered from memory, which the request count of 1 below confirms.
    EXPECT_EQ(load(server.url("/img/quad-lossless.webp")).cacheType, CacheType::Memory);
    EXPECT_EQ(server.requests("/img/quad-lossless.webp"), 1);
}

TEST_F(ImageLoading, LoadsFilesByUrlAndByPathWithTheScaleOfTheirName) {
    ASSERT_TRUE(
        vorn::core::paths::writeFile(dir.file("mark@2x.jpg"), fixtureBytes("quad.png"))); // a PNG inside
    // Covers a file URL and plain paths. The last row also shows that the scale comes from the
    // name while the format comes from the content.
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
        // 16 pixels at scale 2 give a width of 8.
        EXPECT_EQ(r.image->width(), 16 / c.scale);
        EXPECT_EQ(load(c.url).cacheType, CacheType::Memory);
    }
}

TEST_F(ImageLoading, RepeatedLoadsComeFromMemoryThenFromDiskWithoutARequest) {
    const std::string url = server.url("/img/quad.png");
    EXPECT_EQ(load(url).cacheType, CacheType::None);
    EXPECT_EQ(load(url).cacheType, CacheType::Memory);
    // Empties memory only; the entry on disk stays and has to answer the next load.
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
    // A decoded 16 by 16 image takes 16 * 16 * 4 = 1024 bytes, far over this limit, so it is not
    // kept in memory.
    tiny.memoryCapacityBytes = 100;
    manager = make(tiny);
    // A different image is needed because quad.png is already in the disk folder that both
    // managers share, and its first load would be a disk hit.
    const std::string other = server.url("/img/quad.jpg");
    EXPECT_EQ(load(other).cacheType, CacheType::None);
    EXPECT_EQ(load(other).cacheType, CacheType::Disk);
    EXPECT_EQ(server.requests("/img/quad.jpg"), 1);
}

TEST_F(ImageLoading, DamagedDiskEntryIsLoadedAgainFromTheSource) {
    const std::string url = server.url("/img/quad.png");
    // The cache entry itself is intact, so the disk read succeeds and only decoding fails. The
    // load must then go on to the server instead of reporting bad data.
    ASSERT_TRUE(manager->diskCache().write(url, "not an image"));
    auto r = load(url);
    ASSERT_TRUE(r.image);
    EXPECT_EQ(r.cacheType, CacheType::None);
    EXPECT_EQ(server.requests("/img/quad.png"), 1);
}

TEST_F(ImageLoading, FailuresComeWithAnErrorAndNoImage) {
    // The status is that of the response that ended the load, such as 404 or the 302 of the
    // refused redirect. It is 0 when the address or file was at fault, and also when a body
    // arrived but could not be decoded.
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
    // Undecodable data is remembered as a failure, just like an HTTP error.
    ASSERT_TRUE(manager->hasFailed(server.url("/broken")));

    ImageManager::Config small;
    // The poster is larger than 1000 bytes, so the body limit ends the load with its own error
    // code.
    small.http.maxBodyBytes = 1000;
    manager = make(small);
    auto big = load(server.url("/img/poster.jpg"));
    ASSERT_TRUE(big.error);
    EXPECT_EQ(big.error->code, Code::TooLarge);
}

TEST_F(ImageLoading, FailedUrlIsRefusedAtOnceUnlessRetried) {
    // The server answers the first request for this path with 404 and the second with the image.
    const std::string url = server.url("/flaky/quad.png");
    EXPECT_EQ(load(url).error->httpStatus, 404);
    auto refused = load(url);
    ASSERT_TRUE(refused.error);
    // The refusal comes from the manager's own record of failures, so the server still counts one
    // request.
    EXPECT_EQ(refused.error->code, Code::FailedBefore);
    EXPECT_EQ(server.requests("/flaky/quad.png"), 1);

    // retryFailed gets past that record, and the success then removes the URL from it, as the last
    // check shows.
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
    // Two attempts are needed: had the first timeout been remembered, the second load would report
    // FailedBefore instead of Timeout.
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
    // The result keeps the URL that was asked for, although the bytes came from the redirect
    // target counted below.
    EXPECT_EQ(r.url, server.url("/redirect/quad.jpg"));
    EXPECT_EQ(server.requests("/img/quad.jpg"), 1);
}

TEST_F(ImageLoading, CancelledLoadNeverCompletesAndItsTransferStops) {
    Completions got;
    auto handle = manager->loadImage(server.url("/slow"), {}, got.add());
    // Waits until both sides agree that the transfer is running, so that cancel() meets a live
    // transfer and not one still in the queue.
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return server.requests("/slow") == 1 && manager->httpClient().runningCount() == 1; }, 10));
    handle->cancel();
    EXPECT_TRUE(handle->isCancelled());
    // The server seeing its client leave shows that the connection was really closed and not just
    // ignored.
    EXPECT_TRUE(RunLoop::main().runUntil(
        [&] { return server.clientLeft() && manager->httpClient().runningCount() == 0; }, 10));
    EXPECT_EQ(manager->pendingCount(), 0u);

    // Cancelled after its result was posted but before it ran: still nothing. The main loop must
    // not run meanwhile, so this waits for the workers without it.
    auto late = manager->loadImage(server.url("/img/quad.png"), {}, got.add());
    // The deadline keeps a stuck load from hanging the test. A pending count of zero means the
    // workers are done and the result is waiting in the main loop's queue.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (manager->pendingCount() != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    late->cancel();
    // The cancelled load had already filled the memory cache, so this one needs no request.
    // Cancelling it straight after the call works only because a hit is also posted and not
    // delivered inside loadImage().
    auto hit = manager->loadImage(server.url("/img/quad.png"), {}, got.add()); // a memory hit, posted
    hit->cancel();
    // Runs everything posted so far; without this the empty list below would prove nothing.
    RunLoop::main().drain();
    EXPECT_TRUE(got.results.empty());
    EXPECT_EQ(server.requests("/img/quad.png"), 1);
}

TEST_F(ImageLoading, LoadsOfOneUrlShareOneTransfer) {
    const std::string url = server.url("/gated/quad.png");
    Completions got;
    // The returned handle is thrown away, which must not cancel the load: this completion is one
    // of the two expected below.
    manager->loadImage(url, {}, got.add());
    auto dropped = manager->loadImage(url, {}, got.add());
    manager->loadImage(url, {.retryFailed = true}, got.add());
    // The gate holds the response, so all three loads are attached to the transfer before it can
    // finish.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.inFlight() == 1; }, 10));
    dropped->cancel(); // the others still wait for it: the transfer goes on
    server.openGate();
    ASSERT_TRUE(got.waitFor(2));
    // Gives a completion from the cancelled load the chance to show up, since waitFor(2) would
    // return without noticing it.
    RunLoop::main().drain();
    EXPECT_EQ(got.results.size(), 2u);
    for (const auto& r : got.results)
        EXPECT_TRUE(r.image);
    EXPECT_EQ(got.results[0].image, got.results[1].image);
    EXPECT_EQ(server.requests("/gated/quad.png"), 1);
    // The client stayed connected, so cancelling one of several waiting loads did not end the
    // transfer and start another.
    EXPECT_FALSE(server.clientLeft());
}

TEST_F(ImageLoading, TransfersAreBoundedAndNormalOnesGoBeforeLowOnes) {
    ImageManager::Config one;
    one.http.maxTransfers = 1;
    manager = make(one);
    Completions got;
    manager->loadImage(server.url("/gated/quad.png"), {}, got.add());
    // The first load must hold the only slot before the rest are queued; otherwise the order would
    // depend on timing and not on priority.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.inFlight() == 1; }, 10));
    manager->loadImage(server.url("/gated/quad.jpg"), {.lowPriority = true}, got.add());
    manager->loadImage(server.url("/gated/quad-lossy.webp"), {.lowPriority = true}, got.add());
    manager->loadImage(server.url("/gated/quad.avif"), {}, got.add());
    manager->loadImage(server.url("/gated/quad-anim.webp"), {.lowPriority = true}, got.add());
    manager->loadImage(server.url("/gated/quad-anim.webp"), {}, got.add()); // raises the shared one
    // Five loads follow the first, but two of them share a URL, so four transfers wait. All six
    // completions still arrive.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return manager->httpClient().waitingCount() == 4; }, 10));
    EXPECT_EQ(manager->httpClient().runningCount(), 1u);
    server.openGate();
    ASSERT_TRUE(got.waitFor(6));
    // After the running transfer come the normal ones in order: avif, then the animated image that
    // its second load raised. The two low ones follow in the order they were requested.
    const std::vector<std::string> expected = {"/gated/quad.png", "/gated/quad.avif", "/gated/quad-anim.webp",
                                               "/gated/quad.jpg", "/gated/quad-lossy.webp"};
    EXPECT_EQ(server.arrivals(), expected);
}

TEST_F(ImageLoading, LogsNeverShowQueryStringsOrUserInformation) {
    // Must exist before the load so that it catches the messages the load produces.
    vorn::core::log::Capture capture;
    const std::string url = server.url("/missing?token=SECRET123");
    auto r = load("http://user:PASSWORD9@" + url.substr(7));
    ASSERT_TRUE(r.error);
    // Guards against an empty pass: the checks for secrets mean something only if the failed load
    // was logged at all.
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
    // The repeated URL must not cause a second request, and the empty and invalid ones must not
    // take up a slot for good, or the counts would not return to zero.
    const std::vector<std::string> urls = {
        server.url("/img/quad.png"), server.url("/img/quad.jpg"), server.url("/img/quad.png"), "", "no url",
        server.url("/img/quad.avif")};
    prefetcher.prefetch(urls);
    // Checked before the loop runs, so it covers the loads started directly by prefetch().
    EXPECT_LE(prefetcher.runningCount(), 2u);
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return prefetcher.runningCount() == 0 && prefetcher.waitingCount() == 0; }, 10));
    for (const char* path : {"/img/quad.png", "/img/quad.jpg", "/img/quad.avif"}) {
        EXPECT_EQ(load(server.url(path)).cacheType, CacheType::Memory) << path;
        EXPECT_EQ(server.requests(path), 1) << path;
    }
    prefetcher.prefetch({server.url("/img/quad.png")}); // already in memory: nothing to do
    // Read without running the loop, so an image already in memory has to be skipped within the
    // call itself.
    EXPECT_EQ(prefetcher.runningCount() + prefetcher.waitingCount(), 0u);
}

TEST_F(ImageLoading, NewPrefetchListReplacesTheWaitingOne) {
    // With a single slot, quad.png runs and quad.jpg waits, which makes clear what the next list
    // replaces.
    ImagePrefetcher prefetcher(manager, 1);
    prefetcher.prefetch({server.url("/gated/quad.png"), server.url("/gated/quad.jpg")});
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.inFlight() == 1; }, 10));
    // Only the waiting quad.jpg is dropped. The running transfer is left to finish, so the server
    // sees quad.png and then quad.avif.
    prefetcher.prefetch({server.url("/gated/quad.avif")});
    server.openGate();
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return prefetcher.runningCount() == 0 && prefetcher.waitingCount() == 0; }, 10));
    const std::vector<std::string> expected = {"/gated/quad.png", "/gated/quad.avif"};
    EXPECT_EQ(server.arrivals(), expected);
}

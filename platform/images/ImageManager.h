#pragma once

#include "platform/core/Url.h"
#include "platform/images/DiskCache.h"
#include "platform/images/HttpClient.h"
#include "platform/images/LoadHandle.h"
#include "platform/images/LoadResult.h"
#include "platform/images/MemoryCache.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vorn::core {
class DispatchQueue;
}

namespace vorn::images {

// The image loader: a URL's image from the memory cache, else the disk cache, else its source
// (a file, or HTTP(S) through libcurl), decoded on worker threads to the size the load asks for.
// Loads of one URL share one transfer. A URL whose load failed is refused at once until a load
// asks to retry it; passing failures (a timeout, a cut connection) are not remembered. Only data
// that decodes in full reaches a cache. Every load completes, and every completion runs on the
// main thread, never inside loadImage itself.
// Always owned by a shared_ptr; work in flight keeps it alive.
class ImageManager : public std::enable_shared_from_this<ImageManager> {
public:
    struct Config {
        std::size_t memoryCapacityBytes = 160u << 20;
        std::size_t diskCapacityBytes = 512u << 20;
        // Empty: "images" in the user's caches folder.
        std::string diskDirectory;
        HttpClient::Config http;
        int decodeThreads = 3;
        // The most bytes decodes hold at once; decodes wait for their share, and one that alone
        // needs more is refused (TooLarge).
        std::size_t decodeMemoryBytes = 256u << 20;
        // Downloads waiting for a decoder hold at most about this many bytes: past it no further
        // transfer starts until the decoders have caught up.
        std::size_t maxUndecodedBytes = 32u << 20;
        // A prefetch does not know the size its image will be drawn at: an image of at most this
        // many pixels is kept whole in memory, a larger one only reaches the disk cache.
        long long prefetchWholePixels = 1 << 20;
        // A seam for tests: called on the decoding thread before each decode, with the URL.
        std::function<void(const std::string& url)> willDecode;
    };

    // The loader that the views use.
    static const std::shared_ptr<ImageManager>& shared();

    explicit ImageManager(Config config);
    ~ImageManager();
    ImageManager(const ImageManager&) = delete;
    ImageManager& operator=(const ImageManager&) = delete;

    // From any thread. The text is parsed as a URL first; a text that is none fails with InvalidUrl.
    std::shared_ptr<LoadHandle> loadImage(const std::string& url, LoadOptions options,
                                          LoadCompletion completion);
    std::shared_ptr<LoadHandle> loadImage(const core::Url& url, LoadOptions options,
                                          LoadCompletion completion);
    // Brings a URL into the caches at low priority, ahead of need. The completion has the image
    // when it was kept in memory, else none (and no error when it reached the disk cache).
    std::shared_ptr<LoadHandle> prefetchImage(const std::string& url, LoadCompletion completion);

    MemoryCache& memoryCache() { return memory; }
    DiskCache& diskCache() { return disk; }
    HttpClient& httpClient() { return *http; }
    bool hasFailed(const std::string& url) const;
    // Loads that are being worked on (shared loads count once).
    std::size_t pendingCount() const;

private:
    friend class LoadHandle;
    struct Need;
    struct Operation;
    class Budget;
    class Workers;

    std::shared_ptr<LoadHandle> start(const core::Url& url, const LoadOptions& options, const Need& need,
                                      LoadCompletion completion);
    void cancel(LoadHandle& handle);
    void queue(const std::shared_ptr<Operation>& op, std::function<void()> task);
    void lookUp(const std::shared_ptr<Operation>& op);
    void readSource(const std::shared_ptr<Operation>& op);
    void startTransfer(const std::shared_ptr<Operation>& op);
    void transferDone(const std::shared_ptr<Operation>& op, HttpClient::Response response);
    void decode(const std::shared_ptr<Operation>& op, std::shared_ptr<const std::string> data,
                CacheType from);
    // How a load ended for the failed-URL list: a success takes the URL off, a failure puts it on,
    // a passing failure (a timeout, an unreachable host, a cut) leaves the list as it was.
    enum class Outcome { Succeeded, Failed, Passed };
    // Ends the operation once: its handles, or none when it had ended already. With a `served`
    // test, only when every waiting load passes it.
    std::optional<std::vector<std::shared_ptr<LoadHandle>>>
    finish(const std::shared_ptr<Operation>& op, Outcome outcome,
           const std::function<bool(const Need&)>& served = nullptr);
    void fail(const std::shared_ptr<Operation>& op, LoadError error);
    bool isLive(const std::shared_ptr<Operation>& op);
    // Counts downloaded bytes from their arrival to the end of their decode.
    void countUndecoded(std::ptrdiff_t bytes);
    static void post(std::vector<std::shared_ptr<LoadHandle>> handles, LoadResult result);

    Config config;
    MemoryCache memory;
    DiskCache disk;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<Budget> budget;
    std::unique_ptr<Workers> workers;
    std::shared_ptr<core::DispatchQueue> lookups;

    mutable std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<Operation>> operations;
    std::unordered_set<std::string> failed;

    std::mutex undecodedMutex;
    std::size_t undecoded = 0;
    bool holdingTransfers = false;
};

} // namespace vorn::images

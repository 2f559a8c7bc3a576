#pragma once

#include "platform/core/Url.h"
#include "platform/images/DiskCache.h"
#include "platform/images/HttpClient.h"
#include "platform/images/LoadHandle.h"
#include "platform/images/LoadResult.h"
#include "platform/images/MemoryCache.h"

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
// (a file, or HTTP(S) through libcurl), decoded on worker threads. Loads of one URL share one
// transfer. A URL whose load failed is refused at once until a load asks to retry it. Every
// completion runs on the main thread, never inside loadImage itself.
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

    MemoryCache& memoryCache() { return memory; }
    DiskCache& diskCache() { return disk; }
    HttpClient& httpClient() { return *http; }
    bool hasFailed(const std::string& url) const;
    // Loads that are being worked on (shared loads count once).
    std::size_t pendingCount() const;

private:
    friend class LoadHandle;
    struct Operation;

    void cancel(LoadHandle& handle);
    void startOperation(const std::shared_ptr<Operation>& op);
    void readSource(const std::shared_ptr<Operation>& op);
    void startTransfer(const std::shared_ptr<Operation>& op);
    void transferDone(const std::shared_ptr<Operation>& op, HttpClient::Response response);
    void decode(const std::shared_ptr<Operation>& op, std::shared_ptr<const std::string> data,
                CacheType from);
    // How a load ended for the failed-URL list: a success takes the URL off, a failure puts it on,
    // a passing failure (a timeout, an unreachable host) leaves the list as it was.
    enum class Outcome { Succeeded, Failed, Passed };
    // Ends the operation once: its handles, or none when it had ended already.
    std::optional<std::vector<std::shared_ptr<LoadHandle>>> finish(const std::shared_ptr<Operation>& op,
                                                                   Outcome outcome);
    void succeed(const std::shared_ptr<Operation>& op, LoadResult result);
    void fail(const std::shared_ptr<Operation>& op, LoadError error);
    bool isLive(const std::shared_ptr<Operation>& op);
    core::DispatchQueue& decodeQueue();
    static void post(std::vector<std::shared_ptr<LoadHandle>> handles, LoadResult result);

    Config config;
    MemoryCache memory;
    DiskCache disk;
    std::unique_ptr<HttpClient> http;
    std::shared_ptr<core::DispatchQueue> io; // disk cache and files, one at a time
    std::vector<std::shared_ptr<core::DispatchQueue>> decoders;

    mutable std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<Operation>> operations;
    std::unordered_set<std::string> failed;
};

} // namespace vorn::images

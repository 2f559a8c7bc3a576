#pragma once

#include "platform/images/LoadResult.h"

#include <atomic>
#include <memory>
#include <string>

namespace vorn::images {

class ImageManager;

// One pending load. Cancelling it means its completion never runs; the shared transfer stops
// once no other load waits for it. Releasing the handle does not cancel the load.
class LoadHandle {
public:
    LoadHandle(std::weak_ptr<ImageManager> owner, std::string url, LoadCompletion completion);

    // Call on the main thread, where completions run, so that none can be under way.
    void cancel();
    bool isCancelled() const { return cancelled.load(); }
    const std::string& url() const { return key; }

private:
    friend class ImageManager;
    // Runs the completion once, on the main thread, unless cancelled.
    void deliver(const LoadResult& result);

    std::weak_ptr<ImageManager> owner;
    std::string key;
    LoadCompletion completion;
    std::atomic<bool> cancelled{false};
};

} // namespace vorn::images

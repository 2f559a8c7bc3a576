#include "platform/images/ImagePrefetcher.h"

#include "platform/images/ImageManager.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <unordered_set>

namespace vorn::images {

struct ImagePrefetcher::State : std::enable_shared_from_this<State> {
    std::shared_ptr<ImageManager> manager;
    std::size_t maxConcurrent = defaultConcurrency;
    mutable std::mutex mutex;
    std::deque<std::string> waiting;
    std::unordered_set<std::string> running;
    bool stopped = false;

    void pump();
};

void ImagePrefetcher::State::pump() {
    std::vector<std::string> starting;
    {
        std::lock_guard lock(mutex);
        while (!stopped && running.size() < maxConcurrent && !waiting.empty()) {
            running.insert(waiting.front());
            starting.push_back(std::move(waiting.front()));
            waiting.pop_front();
        }
    }
    std::weak_ptr<State> weak = weak_from_this();
    for (const auto& url : starting) {
        manager->prefetchImage(url, [weak, url](const LoadResult&) {
            auto self = weak.lock();
            if (!self) return;
            {
                std::lock_guard lock(self->mutex);
                self->running.erase(url);
            }
            self->pump();
        });
    }
}

ImagePrefetcher& ImagePrefetcher::shared() {
    static ImagePrefetcher prefetcher(ImageManager::shared());
    return prefetcher;
}

ImagePrefetcher::ImagePrefetcher(std::shared_ptr<ImageManager> manager, int maxConcurrent)
    : state(std::make_shared<State>()) {
    state->manager = std::move(manager);
    state->maxConcurrent = static_cast<std::size_t>(std::max(1, maxConcurrent));
}

ImagePrefetcher::~ImagePrefetcher() {
    std::lock_guard lock(state->mutex);
    // A completion that already holds the state can still pump after this; the flag makes that
    // pump start nothing.
    state->stopped = true;
    state->waiting.clear();
}

void ImagePrefetcher::prefetch(const std::vector<std::string>& urls) {
    {
        std::lock_guard lock(state->mutex);
        state->waiting.clear();
        std::unordered_set<std::string> seen;
        for (const auto& url : urls) {
            // The queue was just emptied, so seen only has to catch repeats within this list.
            if (url.empty() || state->running.count(url) || !seen.insert(url).second) continue;
            if (state->manager->memoryCache().contains(url)) continue;
            state->waiting.push_back(url);
        }
    }
    state->pump();
}

std::size_t ImagePrefetcher::waitingCount() const {
    std::lock_guard lock(state->mutex);
    return state->waiting.size();
}

std::size_t ImagePrefetcher::runningCount() const {
    std::lock_guard lock(state->mutex);
    return state->running.size();
}

} // namespace vorn::images

#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vorn::images {

class ImageManager;

// Fills the caches ahead of need: loads at low priority, a few at a time, nothing returned. Not
// knowing the size an image will be drawn at, it keeps small images whole in memory and brings
// large ones only into the disk cache (see ImageManager::prefetchImage).
// A new list replaces the URLs still waiting from earlier lists (the screen has moved on);
// loads already under way go on. URLs in the memory cache or already waiting are skipped.
class ImagePrefetcher {
public:
    static constexpr int defaultConcurrency = 4;

    // The prefetcher over the shared loader.
    static ImagePrefetcher& shared();

    explicit ImagePrefetcher(std::shared_ptr<ImageManager> manager, int maxConcurrent = defaultConcurrency);
    ~ImagePrefetcher();
    ImagePrefetcher(const ImagePrefetcher&) = delete;
    ImagePrefetcher& operator=(const ImagePrefetcher&) = delete;

    // From the main thread; returns at once.
    void prefetch(const std::vector<std::string>& urls);

    std::size_t waitingCount() const;
    std::size_t runningCount() const;

    struct State;

private:
    std::shared_ptr<State> state;
};

} // namespace vorn::images

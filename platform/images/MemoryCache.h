#pragma once

#include "platform/gfx/Image.h"
#include "platform/images/PixelSize.h"

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vorn::images {

// Decoded images by URL, bounded by the bytes of their pixels; the least recently used go first.
// An image decoded for a target size serves only loads that need no more pixels than it has.
// Safe to use from any thread.
class MemoryCache {
public:
    explicit MemoryCache(std::size_t capacityBytes);

    // Marks the image as just used.
    std::shared_ptr<gfx::Image> find(const std::string& key);
    // The image when it serves a load needing `need` (empty: every pixel of the file): it was kept
    // whole, or it covers the need. Marks it as just used.
    std::shared_ptr<gfx::Image> find(const std::string& key, PixelSize need);
    bool contains(const std::string& key) const;
    // An image larger than the whole capacity is not kept. `whole`: it has every pixel of its file.
    void store(const std::string& key, std::shared_ptr<gfx::Image> image, bool whole = true);
    void remove(const std::string& key);
    void clear();

    std::size_t capacity() const { return capacityBytes; }
    std::size_t totalBytes() const;
    std::size_t count() const;
    static std::size_t cost(const gfx::Image& image);

private:
    struct Entry {
        std::string key;
        std::shared_ptr<gfx::Image> image;
        std::size_t bytes = 0;
        bool whole = true;
    };
    void evictOver(std::size_t limit);

    const std::size_t capacityBytes;
    mutable std::mutex mutex;
    std::list<Entry> recent; // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index;
    std::size_t total = 0;
};

} // namespace vorn::images

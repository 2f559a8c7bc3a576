#include "platform/images/MemoryCache.h"

namespace vorn::images {

MemoryCache::MemoryCache(std::size_t capacity) : capacityBytes(capacity) {}

std::size_t MemoryCache::cost(const gfx::Image& image) {
    // Counts four bytes per pixel, so 1920 by 1080 costs 8,294,400 bytes.
    return static_cast<std::size_t>(image.pixelWidth()) * static_cast<std::size_t>(image.pixelHeight()) * 4;
}

std::shared_ptr<gfx::Image> MemoryCache::find(const std::string& key) {
    std::lock_guard lock(mutex);
    auto it = index.find(key);
    if (it == index.end()) return nullptr;
    // Splicing relinks the node without copying it, so the iterator in the index stays valid.
    recent.splice(recent.begin(), recent, it->second);
    return it->second->image;
}

std::shared_ptr<gfx::Image> MemoryCache::find(const std::string& key, PixelSize need) {
    std::lock_guard lock(mutex);
    auto it = index.find(key);
    if (it == index.end()) return nullptr;
    const Entry& entry = *it->second;
    const PixelSize has{entry.image->pixelWidth(), entry.image->pixelHeight()};
    if (!entry.whole && (need.empty() || !has.covers(need))) return nullptr;
    recent.splice(recent.begin(), recent, it->second);
    return entry.image;
}

bool MemoryCache::contains(const std::string& key) const {
    std::lock_guard lock(mutex);
    return index.count(key) != 0;
}

void MemoryCache::store(const std::string& key, std::shared_ptr<gfx::Image> image, bool whole) {
    if (!image) return;
    const std::size_t bytes = cost(*image);
    std::lock_guard lock(mutex);
    if (auto it = index.find(key); it != index.end()) {
        total -= it->second->bytes;
        recent.erase(it->second);
        index.erase(it);
    }
    if (bytes > capacityBytes) return;
    evictOver(capacityBytes - bytes);
    recent.push_front(Entry{key, std::move(image), bytes, whole});
    index[key] = recent.begin();
    total += bytes;
}

void MemoryCache::remove(const std::string& key) {
    std::lock_guard lock(mutex);
    if (auto it = index.find(key); it != index.end()) {
        total -= it->second->bytes;
        recent.erase(it->second);
        index.erase(it);
    }
}

void MemoryCache::clear() {
    std::lock_guard lock(mutex);
    recent.clear();
    index.clear();
    total = 0;
}

std::size_t MemoryCache::totalBytes() const {
    std::lock_guard lock(mutex);
    return total;
}

std::size_t MemoryCache::count() const {
    std::lock_guard lock(mutex);
    return index.size();
}

void MemoryCache::evictOver(std::size_t limit) {
    while (total > limit && !recent.empty()) {
        total -= recent.back().bytes;
        // Erased before the pop, since the key lives in the node being destroyed.
        index.erase(recent.back().key);
        recent.pop_back();
    }
}

} // namespace vorn::images

#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vorn::images {

// Encoded image data by URL in one folder, bounded by bytes; the least recently used files go
// first, by their modification times, so the order survives a restart. A file is named by a hash
// of its URL and holds the URL too, so two URLs with the same hash never answer for each other.
// Safe to use from any thread; the image manager calls it on its disk queue.
class DiskCache {
public:
    DiskCache(std::string directory, std::size_t capacityBytes);

    std::optional<std::string> read(const std::string& url);
    bool write(const std::string& url, std::string_view data);
    void remove(const std::string& url);
    void clear();

    const std::string& directory() const { return dir; }
    std::size_t capacity() const { return capacityBytes; }
    std::size_t totalBytes();
    // The file that holds (or would hold) the data of a URL.
    std::string pathFor(const std::string& url) const;
    static std::string fileName(std::string_view url);

private:
    struct Entry {
        std::size_t bytes = 0;
        std::int64_t lastUse = 0;
    };
    void loadIndex();
    void touch(const std::string& name);
    void forget(const std::string& name);
    void trim();

    const std::string dir;
    const std::size_t capacityBytes;
    std::mutex mutex;
    bool indexLoaded = false;
    std::unordered_map<std::string, Entry> entries;
    std::size_t total = 0;
};

} // namespace vorn::images

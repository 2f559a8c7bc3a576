#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vorn::images {

// Encoded image data by URL in one folder, bounded by bytes; the least recently used files go
// first, by their modification times, so the order survives a restart and every process that
// shares the folder sees the same one. A file is named by the SHA-256 of its URL and holds only a
// marker and the data: the URL, which may carry user names, passwords and tokens, is never written.
// Reads look in the folder itself, and trimming counts the folder as it is, so processes sharing
// it see each other's entries and keep it within its bytes together. Safe to use from any thread.
class DiskCache {
public:
    // Temporary files of writes that never finished (a crash, a full disk) go once this old;
    // younger ones may be another process's write under way.
    static constexpr std::chrono::minutes leftoverAge{10};

    DiskCache(std::string directory, std::size_t capacityBytes);

    std::optional<std::string> read(const std::string& url);
    // Whether the folder holds an entry for the URL now.
    bool contains(const std::string& url) const;
    bool write(const std::string& url, std::string_view data);
    void remove(const std::string& url);
    void clear();

    const std::string& directory() const { return dir; }
    std::size_t capacity() const { return capacityBytes; }
    // The folder's bytes as last counted, with this cache's writes since.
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
    // Reads the folder as it is; removes leftovers and files of the earlier layout on the way.
    void scan();
    void note(const std::string& name, std::size_t bytes, std::int64_t lastUse);
    void touch(const std::string& name);
    void forget(const std::string& name);
    void trim();

    const std::string dir;
    const std::size_t capacityBytes;
    std::mutex mutex;
    bool indexLoaded = false;
    std::unordered_map<std::string, Entry> entries;
    std::size_t total = 0;
    std::size_t writtenSinceScan = 0;
};

} // namespace vorn::images

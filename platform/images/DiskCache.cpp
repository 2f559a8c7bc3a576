/*
 * Stores each URL's data in a file behind a small header and keeps an in-memory index of names,
 * sizes and last uses. The first operation that needs the index loads it from the folder; after
 * that lookups and eviction go by the index, not by listing the folder. Public operations on the
 * index take the mutex, which is not recursive, and the private helpers expect it to be held
 * already. The running total must match the sum of the indexed sizes, since trim() decides by it.
 */
#include "platform/images/DiskCache.h"

#include "platform/core/Bundle.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

namespace vorn::images {

namespace fs = std::filesystem;

namespace {

constexpr char magic[4] = {'V', 'I', 'M', 'G'};
constexpr std::size_t headerBytes = 8; // magic, then the URL's length (32 bits, little endian)
constexpr std::size_t maxEntryBytes = 64u << 20;

// The basis seeds the hash, so two different bases give two different 64-bit values for one text.
std::uint64_t fnv1a(std::string_view text, std::uint64_t basis) {
    std::uint64_t h = basis;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// Uses the clock of file times, so that stamps taken now compare directly with modification times
// read from disk.
std::int64_t nowStamp() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               fs::file_time_type::clock::now().time_since_epoch())
        .count();
}

// Matches exactly what fileName() produces. Other files in the folder stay out of the index, and
// so clear() and trim() leave them alone.
bool isCacheFileName(const std::string& name) {
    return name.size() == 32 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

} // namespace

DiskCache::DiskCache(std::string directory, std::size_t capacity)
    : dir(std::move(directory)), capacityBytes(capacity) {}

// Two 64-bit hashes of 16 hex digits each make 32 characters; the 33rd byte is the terminator.
std::string DiskCache::fileName(std::string_view url) {
    char out[33];
    std::snprintf(out, sizeof out, "%016llx%016llx",
                  static_cast<unsigned long long>(fnv1a(url, 0xcbf29ce484222325ull)),
                  static_cast<unsigned long long>(fnv1a(url, 0x84222325cbf29ce4ull)));
    return out;
}

std::string DiskCache::pathFor(const std::string& url) const {
    return core::paths::join(dir, fileName(url));
}

// A URL missing from the index is answered without opening a file. A hit also counts as a use and
// moves the entry to the back of the eviction order.
std::optional<std::string> DiskCache::read(const std::string& url) {
    std::lock_guard lock(mutex);
    loadIndex();
    const std::string name = fileName(url);
    if (!entries.count(name)) return std::nullopt;
    auto content =
        core::paths::readFile(core::paths::join(dir, name), maxEntryBytes + headerBytes + url.size());
    if (!content || content->size() < headerBytes || std::memcmp(content->data(), magic, 4) != 0) {
        forget(name); // unreadable or not ours
        return std::nullopt;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(content->data()) + 4;
    // Little endian, as write() stores it: the bytes 2C 01 00 00 give 44 + 256 = 300.
    const std::size_t urlLength = p[0] | (p[1] << 8) | (p[2] << 16) | (std::size_t(p[3]) << 24);
    // The size was checked against the header above, so the subtraction cannot wrap. A length that
    // runs past the end marks a damaged file.
    if (urlLength > content->size() - headerBytes) {
        forget(name);
        return std::nullopt;
    }
    // The file is valid for its own URL, so it is kept, and its last use is left as it was.
    if (content->compare(headerBytes, urlLength, url) != 0) return std::nullopt; // another URL, same hash
    touch(name);
    return content->substr(headerBytes + urlLength);
}

bool DiskCache::write(const std::string& url, std::string_view data) {
    // The header and the URL count towards the limit as well. An entry larger than the whole cache
    // is refused before anything is evicted for it.
    if (data.size() + headerBytes + url.size() > std::min(capacityBytes, maxEntryBytes)) return false;
    std::string content(magic, 4);
    const std::size_t n = url.size();
    for (int i = 0; i < 4; ++i)
        content.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    content += url;
    content.append(data);
    std::lock_guard lock(mutex);
    loadIndex();
    const std::string name = fileName(url);
    // The index changes only after the file is written; on failure the entry and the total stay as
    // they were.
    if (!core::paths::writeFile(core::paths::join(dir, name), content)) return false;
    // A replaced file's old size comes off first: 100 bytes replaced by 150 raise the total by 50.
    if (auto it = entries.find(name); it != entries.end()) total -= it->second.bytes;
    entries[name] = Entry{content.size(), nowStamp()};
    total += content.size();
    trim();
    return true;
}

void DiskCache::remove(const std::string& url) {
    std::lock_guard lock(mutex);
    loadIndex();
    forget(fileName(url));
}

void DiskCache::clear() {
    std::lock_guard lock(mutex);
    loadIndex();
    // Ends even if a file cannot be deleted, because forget() drops the index entry regardless.
    while (!entries.empty())
        forget(entries.begin()->first);
}

std::size_t DiskCache::totalBytes() {
    std::lock_guard lock(mutex);
    loadIndex();
    return total;
}

void DiskCache::loadIndex() {
    if (indexLoaded) return;
    // Set before the scan, so a folder that cannot be read is not scanned again on every call; the
    // cache then starts empty.
    indexLoaded = true;
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code fileError;
        if (!isCacheFileName(name) || !it->is_regular_file(fileError)) continue;
        const auto size = it->file_size(fileError);
        const auto time = it->last_write_time(fileError);
        if (fileError) continue;
        entries[name] = Entry{static_cast<std::size_t>(size), time.time_since_epoch().count()};
        total += size;
    }
    // The folder may hold more than this capacity allows, for example after a start with a smaller
    // one.
    trim();
}

// Updates the index and the file's modification time. If the latter fails, only the order after a
// restart is affected.
void DiskCache::touch(const std::string& name) {
    auto it = entries.find(name);
    if (it == entries.end()) return;
    it->second.lastUse = nowStamp();
    std::error_code ec;
    fs::last_write_time(core::paths::join(dir, name),
                        fs::file_time_type(fs::file_time_type::duration(it->second.lastUse)), ec);
}

// Deletes the file and takes its size off the total. Names that are not indexed are accepted too.
void DiskCache::forget(const std::string& name) {
    std::error_code ec;
    fs::remove(core::paths::join(dir, name), ec);
    if (auto it = entries.find(name); it != entries.end()) {
        total -= it->second.bytes;
        entries.erase(it);
    }
}

void DiskCache::trim() {
    if (total <= capacityBytes) return;
    // Down to three quarters, so that trimming does not run again on every write.
    const std::size_t goal = capacityBytes / 4 * 3;
    // Holds copies of the names, because forget() erases from the map during the loop below. Equal
    // stamps are ordered by name.
    std::vector<std::pair<std::int64_t, std::string>> order;
    order.reserve(entries.size());
    for (const auto& [name, entry] : entries)
        order.emplace_back(entry.lastUse, name);
    std::sort(order.begin(), order.end());
    // With a capacity of 100 and a total of 110, the oldest entries go until 75 or less remain.
    for (const auto& [stamp, name] : order) {
        if (total <= goal) break;
        forget(name);
    }
}

} // namespace vorn::images

/*
 * Keeps byte strings as files named by a hash of their URL, with an index of sizes and last uses
 * in memory. Calls that use the index take the mutex first and load it on first need; the private
 * helpers take no lock and count on the caller holding it. A read goes to the file and then
 * corrects the index, while a write puts the file in place, notes it and trims once the total
 * passes the capacity. A scan rebuilds the index from file sizes and modification times.
 */
#include "platform/images/DiskCache.h"

#include "platform/core/Bundle.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

namespace vorn::images {

namespace fs = std::filesystem;

namespace {

// Stands before the data in each file. read() deletes an entry that does not begin with these
// bytes, so changing them turns existing entries into misses.
constexpr char magic[4] = {'V', 'I', 'M', '2'};
constexpr std::size_t maxEntryBytes = 64u << 20;
constexpr std::size_t nameLength = 64;        // SHA-256 in hexadecimal
constexpr std::size_t earlierNameLength = 32; // the earlier layout, which kept the URL in the file

// Counted from the file clock's own epoch, so stamps serve for comparing with each other, not as
// calendar time.
std::int64_t stamp(fs::file_time_type time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

std::int64_t nowStamp() {
    return stamp(fs::file_time_type::clock::now());
}

// Lower case only, as fileName() writes it. Empty text is refused here because all_of would accept
// it.
bool isHex(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

bool isCacheFileName(std::string_view name) {
    return name.size() == nameLength && isHex(name);
}

// A file of ours that is not an entry: the earlier layout, or a write's temporary file
// ("NAME.tmpPID", as the platform's file writing names them).
enum class Kind { Entry, Earlier, Temporary, Foreign };

// Goes by the name alone, and scan() may delete on the answer, so the shapes are strict: a hash
// name followed by ".tmp412" is Temporary, but ".tmp" without digits is Foreign and stays
// untouched.
Kind kindOf(std::string_view name) {
    if (isCacheFileName(name)) return Kind::Entry;
    if (name.size() == earlierNameLength && isHex(name)) return Kind::Earlier;
    const auto dot = name.find(".tmp");
    if (dot == std::string_view::npos) return Kind::Foreign;
    const std::string_view base = name.substr(0, dot), pid = name.substr(dot + 4);
    const bool digits =
        !pid.empty() && std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits && (base.size() == nameLength || base.size() == earlierNameLength) && isHex(base))
        return Kind::Temporary;
    return Kind::Foreign;
}

} // namespace

DiskCache::DiskCache(std::string directory, std::size_t capacity)
    : dir(std::move(directory)), capacityBytes(capacity) {}

// Two digits per byte, high half first: 0x3f becomes "3f", so 32 digest bytes give 64 characters.
// A failed digest gives an empty name, which read() and write() catch by its length.
std::string DiskCache::fileName(std::string_view url) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(url.data(), url.size(), digest, &length, EVP_sha256(), nullptr)) length = 0;
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

std::string DiskCache::pathFor(const std::string& url) const {
    return core::paths::join(dir, fileName(url));
}

std::optional<std::string> DiskCache::read(const std::string& url) {
    const std::string name = fileName(url);
    if (name.size() != nameLength) return std::nullopt;
    std::lock_guard lock(mutex);
    loadIndex();
    // The folder, not the index, says what is there: another process may have written or trimmed.
    auto content = core::paths::readFile(core::paths::join(dir, name), maxEntryBytes + sizeof magic);
    if (!content) {
        if (entries.count(name)) forget(name);
        return std::nullopt;
    }
    if (content->size() < sizeof magic || std::memcmp(content->data(), magic, sizeof magic) != 0) {
        forget(name); // damaged or not ours
        return std::nullopt;
    }
    // Must come before touch(), which copies the entry's last use to the file. It also adds an
    // entry that another process wrote since the last scan.
    note(name, content->size(), nowStamp());
    touch(name);
    return content->substr(sizeof magic);
}

// Needs no lock, as it uses only the constant folder name. The marker is not checked, so a damaged
// file counts until read() drops it.
bool DiskCache::contains(const std::string& url) const {
    std::error_code ec;
    return fs::is_regular_file(pathFor(url), ec);
}

bool DiskCache::write(const std::string& url, std::string_view data) {
    // The marker counts towards the limit: with a capacity of 100 bytes, 96 bytes of data fit and
    // 97 are refused.
    if (data.size() + sizeof magic > std::min(capacityBytes, maxEntryBytes)) return false;
    const std::string name = fileName(url);
    if (name.size() != nameLength) return false;
    std::string content(magic, sizeof magic);
    content.append(data);
    std::lock_guard lock(mutex);
    loadIndex();
    if (!core::paths::writeFile(core::paths::join(dir, name), content)) return false;
    note(name, content.size(), nowStamp());
    writtenSinceScan += content.size();
    // Others' writes are seen at a count of the folder: before trimming, and after every
    // sixteenth of the capacity written here.
    if (total > capacityBytes || writtenSinceScan > capacityBytes / 16) scan();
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
    // A fresh scan brings in entries of other processes, so they go too. forget() drops the index
    // entry even when the file cannot be deleted, so the loop ends.
    scan();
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
    // Set before the work, so a folder that cannot be created or read is not tried again on every
    // call.
    indexLoaded = true;
    std::error_code ec;
    fs::create_directories(dir, ec);
    scan();
    trim();
}

void DiskCache::scan() {
    entries.clear();
    total = 0;
    writtenSinceScan = 0;
    const auto now = fs::file_time_type::clock::now();
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const Kind kind = kindOf(name);
        std::error_code fileError;
        if (kind == Kind::Foreign || !it->is_regular_file(fileError)) continue;
        const auto size = it->file_size(fileError);
        const auto time = it->last_write_time(fileError);
        if (fileError) continue;
        // A temporary file eleven minutes old goes and one of nine stays; neither is counted in
        // the total.
        if (kind == Kind::Earlier || (kind == Kind::Temporary && now - time > leftoverAge)) {
            fs::remove(it->path(), fileError);
            continue;
        }
        if (kind == Kind::Entry) note(name, static_cast<std::size_t>(size), stamp(time));
    }
}

void DiskCache::note(const std::string& name, std::size_t bytes, std::int64_t lastUse) {
    Entry& entry = entries[name];
    // A new entry starts at zero bytes, so one formula serves both cases: replacing 30 bytes by 50
    // in a total of 200 gives 220.
    total = total - entry.bytes + bytes;
    entry = Entry{bytes, lastUse};
}

// Scans take the last use back from the modification time, so without this a read would not
// protect an entry after the next scan.
void DiskCache::touch(const std::string& name) {
    auto it = entries.find(name);
    if (it == entries.end()) return;
    std::error_code ec;
    fs::last_write_time(core::paths::join(dir, name),
                        fs::file_time_type(fs::file_time_type::duration(it->second.lastUse)), ec);
}

void DiskCache::forget(const std::string& name) {
    std::error_code ec;
    fs::remove(core::paths::join(dir, name), ec);
    if (auto it = entries.find(name); it != entries.end()) {
        total -= it->second.bytes;
        // The name may be a reference to this entry's own key, as in clear(), so it must not be
        // used after the erase.
        entries.erase(it);
    }
}

void DiskCache::trim() {
    if (total <= capacityBytes) return;
    // Down to three quarters, so that trimming does not run again on every write.
    const std::size_t goal = capacityBytes / 4 * 3;
    std::vector<std::pair<std::int64_t, std::string>> order;
    order.reserve(entries.size());
    for (const auto& [name, entry] : entries)
        order.emplace_back(entry.lastUse, name);
    std::sort(order.begin(), order.end());
    // Oldest first, equal times by name. With a capacity of 100 and a total of 110, entries go
    // until 75 or less remain.
    for (const auto& [when, name] : order) {
        if (total <= goal) break;
        forget(name);
    }
}

} // namespace vorn::images

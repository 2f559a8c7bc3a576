/*
 * Finds resources in a package directory, reads its manifest, and supplies the path and file
 * helpers that this and the user's folders rest on. A bundle reads its manifest once, on
 * construction, and each later lookup asks the file system again. The main bundle and the home
 * override are shared by the whole process, each behind its own mutex. A missing resource or a
 * failed read or write comes back as an empty optional, null or false.
 */
#include "platform/core/Bundle.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vorn::core {

namespace {

std::mutex mainMutex;
std::shared_ptr<Bundle> mainBundle;

std::mutex homeMutex;
std::string homeOverride;

} // namespace

// A manifest that is missing, larger than 1 MiB or not valid JSON leaves a usable bundle with the
// default identifier and no services. Entries of the wrong type are skipped one by one.
Bundle::Bundle(std::string directory) : dir(std::move(directory)) {
    if (auto text = paths::readFile(paths::join(dir, "Info.json"), 1u << 20)) {
        if (auto v = Value::fromJson(*text)) {
            manifest = *v;
            if (auto* id = manifest.get("identifier"); id && id->isString() && !id->asString()->empty())
                bundleIdentifier = *id->asString();
            if (auto* list = manifest.get("localNetworkServices"); list && list->isArray())
                for (const auto& s : *list->asArray())
                    if (s.isString()) services.push_back(*s.asString());
        }
    }
}

// The first call fixes the choice: VORN_PACKAGE if not empty, else the working directory. Later
// changes to either have no effect, but setting a null bundle makes the next call choose again.
// Callers share ownership, so a replaced bundle lives on while they hold it.
std::shared_ptr<Bundle> Bundle::main() {
    std::lock_guard lock(mainMutex);
    if (!mainBundle) {
        const char* env = std::getenv("VORN_PACKAGE");
        mainBundle = std::make_shared<Bundle>(env && *env ? env : fs::current_path().string());
    }
    return mainBundle;
}

void Bundle::setMain(std::shared_ptr<Bundle> bundle) {
    std::lock_guard lock(mainMutex);
    mainBundle = std::move(bundle);
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& ext,
                                                   const std::string& subdirectory) const {
    // The name must be a plain file name; a folder goes in the subdirectory argument. For example
    // "logo", "png", "img" gives img/logo.png under the bundle.
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    std::string file = ext.empty() ? name : name + "." + ext;
    std::string base = subdirectory.empty() ? dir : paths::join(dir, subdirectory);
    std::string full = paths::join(base, file);
    if (!paths::fileExists(full)) return std::nullopt;
    return full;
}

std::optional<Url> Bundle::urlForResource(const std::string& name, const std::string& ext,
                                          const std::string& subdirectory) const {
    auto p = pathForResource(name, ext, subdirectory);
    if (!p) return std::nullopt;
    // The bundle's directory may be relative, so the path is made absolute before it becomes a
    // URL.
    return Url::fromPath(fs::absolute(*p).string());
}

std::shared_ptr<Bundle> Bundle::nested(const std::string& name) const {
    std::error_code ec;
    std::string p = paths::join(dir, name + ".bundle");
    if (!fs::is_directory(p, ec)) return nullptr;
    return std::make_shared<Bundle>(p);
}

namespace paths {

// Looked up afresh on each call, with empty variables treated as unset. Setting an empty override
// brings the environment back into effect.
std::string homeDirectory() {
    std::lock_guard lock(homeMutex);
    if (!homeOverride.empty()) return homeOverride;
    if (const char* v = std::getenv("VORN_HOME"); v && *v) return v;
    const char* h = std::getenv("HOME");
    return join(h && *h ? h : "/tmp", ".local/share/vornmedia");
}

void setHomeDirectory(std::string d) {
    std::lock_guard lock(homeMutex);
    homeOverride = std::move(d);
}

namespace {
// A failure to create the folder is not reported here; the path is returned all the same and the
// later file operation fails.
std::string ensure(const std::string& p) {
    std::error_code ec;
    fs::create_directories(p, ec);
    return p;
}
} // namespace

std::string documentsDirectory() {
    return ensure(join(homeDirectory(), "Documents"));
}
std::string cachesDirectory() {
    return ensure(join(homeDirectory(), "Caches"));
}

bool fileExists(const std::string& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

bool isReadableFile(const std::string& p) {
    return fileExists(p) && ::access(p.c_str(), R_OK) == 0;
}

std::optional<std::string> readFile(const std::string& p, std::size_t maxBytes) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data;
    char buf[65536];
    // The last, short block makes read() fail yet still delivers bytes, so the count is checked
    // too. A file of 70000 bytes arrives as 65536 and then 4464.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        data.append(buf, static_cast<std::size_t>(in.gcount()));
        if (data.size() > maxBytes) return std::nullopt;
    }
    return data;
}

bool writeFile(const std::string& p, std::string_view data) {
    std::error_code ec;
    fs::create_directories(fs::path(p).parent_path(), ec);
    // The data goes to a temporary file in the target's own folder and is then renamed over it, so
    // a reader sees the old content or the new, not a part. The process id keeps two processes
    // from sharing a temporary file.
    std::string tmp = p + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        // Closing flushes the buffer, so some write errors show only now; the stream is tested
        // after it.
        out.close();
        if (!out) { // a full disk or a file size limit: nothing of the write may stay behind
            fs::remove(tmp, ec);
            return false;
        }
    }
    fs::rename(tmp, p, ec);
    if (ec) fs::remove(tmp, ec);
    return !ec;
}

bool copyFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    // With no options set, an existing target is an error, so a copy does not overwrite.
    return fs::copy_file(from, to, fs::copy_options::none, ec) && !ec;
}

std::string join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    if (a.back() == '/') return a + b;
    return a + "/" + b;
}

} // namespace paths

} // namespace vorn::core

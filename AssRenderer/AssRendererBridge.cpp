#include "AssRenderer/AssRendererBridge.h"
#include "AssRenderer/AssRendererBridgeInternal.h"

#include "platform/core/Bundle.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace vorn {

namespace {

using ass_bridge_internal::Margins;

// Storage whose object is never destroyed: a render worker may still be inside a call while the
// process runs its exit-time destructors, so the mutex and the texts live until the process ends.
template <typename T> union Lasting {
    constexpr Lasting() : value() {}
    constexpr ~Lasting() {}
    T value;
};

ASS_Library* ass_library = nullptr;
ASS_Renderer* ass_renderer = nullptr;
ASS_Track* ass_track = nullptr;
Lasting<std::mutex> lasting_mutex;
std::mutex& renderer_mutex = lasting_mutex.value;
Lasting<std::string> lasting_font_path;
std::string& g_default_font_path = lasting_font_path.value;
// The fonts directory given last: its fonts are read whenever the font selection is rebuilt.
Lasting<std::string> lasting_fonts_dir;
std::string& g_fonts_dir = lasting_fonts_dir.value;
// The font files of fonts directories already handed to libass.
Lasting<std::set<std::string>> lasting_added_fonts;
std::set<std::string>& g_added_font_files = lasting_added_fonts.value;
int32_t g_width = 0;
int32_t g_height = 0;

// Kept only so that tests can see what libass was given.
int g_storage_width = 0;
int g_storage_height = 0;
Margins g_margins;
Lasting<std::optional<std::vector<std::string>>> lasting_candidates_override;
std::optional<std::vector<std::string>>& g_font_candidates_override = lasting_candidates_override.value;

const char* const kDefaultFamily = "sans-serif";

// The platform's own font paths first; then where Linux distributions keep a sans-serif font.
constexpr const char* kBuiltInFontCandidates[] = {
    "/System/Library/Fonts/Helvetica.ttc",
    "/System/Library/Fonts/Core/Helvetica.ttc",
    "/System/Library/Fonts/SFUIText-Regular.otf",
    "/System/Library/Fonts/SFUI.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
};

std::vector<std::string> fontCandidates() {
    if (g_font_candidates_override) return *g_font_candidates_override;
    return {std::begin(kBuiltInFontCandidates), std::end(kBuiltInFontCandidates)};
}

bool existsOnDisk(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::string chooseDefaultFont(const std::string& given) {
    if (existsOnDisk(given)) return given;
    for (const auto& candidate : fontCandidates())
        if (existsOnDisk(candidate)) return candidate;
    return {};
}

// libass reads every entry of a fonts directory as a font file, subdirectories and pipes too (a
// huge allocation, a read that blocks), so the directory's regular files are read here instead and
// handed over as fonts, each once. As in libass's own scan, names starting with "." are skipped.
void addFontsOfDirectory(const std::string& directory) {
    if (directory.empty()) return;
    constexpr std::size_t maxFontBytes = 64u << 20;
    std::error_code ec;
    std::vector<std::string> files;
    for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->path().filename().string().starts_with(".")) continue;
        if (it->is_regular_file(typeError)) files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        if (g_added_font_files.count(file)) continue;
        auto data = core::paths::readFile(file, maxFontBytes);
        if (!data || data->empty()) continue;
        g_added_font_files.insert(file);
        std::string name = std::filesystem::path(file).filename().string();
        ass_add_font(ass_library, name.c_str(), data->data(), static_cast<int>(data->size()));
    }
}

// Rebuilds the font selection, which is when libass reads the fonts directory.
void applyFonts() {
    addFontsOfDirectory(g_fonts_dir);
    ass_set_fonts(ass_renderer, g_default_font_path.empty() ? nullptr : g_default_font_path.c_str(),
                  kDefaultFamily, ASS_FONTPROVIDER_NONE, nullptr, 1);
}

// The script area libass draws in: a missing size is 384x288, and one missing side follows from the
// other as libass derives it (4:3, but 1280x1024), so the margins keep the aspect libass uses.
std::pair<int, int> scriptSize() {
    long long w = std::max(ass_track->PlayResX, 0), h = std::max(ass_track->PlayResY, 0);
    if (w == 0 && h == 0) return {384, 288};
    if (h == 0) h = w == 1280 ? 1024 : std::max(1LL, w * 3 / 4);
    if (w == 0) w = h == 1024 ? 1280 : std::max(1LL, std::min<long long>(h * 4 / 3, INT32_MAX));
    return {int(w), int(h)};
}

// Keeps the script's area at its own aspect ratio, centred in the frame.
void update_margins() {
    if (!ass_renderer || !ass_track || g_width < 1 || g_height < 1) return;
    auto [scriptWidth, scriptHeight] = scriptSize();
    double s = double(scriptWidth) / double(scriptHeight);
    double f = double(g_width) / double(g_height);
    Margins m;
    if (f > s) {
        m.left = m.right = (g_width - int32_t(std::trunc(s * g_height))) / 2;
    } else if (f < s) {
        m.top = m.bottom = (g_height - int32_t(std::trunc(g_width / s))) / 2;
    }
    ass_set_margins(ass_renderer, m.top, m.bottom, m.left, m.right);
    g_margins = m;
}

// No exception may leave an entry point: the callers are C-style and run on render queues.
template <typename F> int32_t guarded(F&& body, int32_t fallback) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

template <typename F> void guarded(F&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

std::string text(const char* s) {
    return s ? std::string(s) : std::string();
}

} // namespace

extern "C" {

void ass_bridge_init(int32_t width, int32_t height, const char* font_path) {
    guarded([&] {
        std::lock_guard lock(renderer_mutex);
        if (!ass_library) {
            ass_library = ass_library_init();
            if (!ass_library) {
                core::log::error("ass_library_init failed");
                return;
            }
        }
        if (!ass_renderer) {
            ass_renderer = ass_renderer_init(ass_library);
            if (!ass_renderer) {
                core::log::error("ass_renderer_init failed");
                return;
            }
            g_default_font_path = chooseDefaultFont(text(font_path));
            if (g_default_font_path.empty()) core::log::error("No suitable font found for libass");
            applyFonts();
        }
        ass_set_frame_size(ass_renderer, width, height);
        g_width = width;
        g_height = height;
        update_margins();
    });
}

int32_t ass_bridge_load_file(const char* path) {
    return guarded(
        [&]() -> int32_t {
            std::lock_guard lock(renderer_mutex);
            if (!ass_library || !ass_renderer) return 0;
            if (ass_track) {
                ass_free_track(ass_track);
                ass_track = nullptr;
            }
            std::string file = text(path);
            // Only a readable regular file: a directory or a pipe would fail or block inside libass.
            if (!core::paths::isReadableFile(file)) {
                core::log::error("Cannot read ASS file: %s", {file});
                return 0;
            }
            ass_track = ass_read_file(ass_library, file.data(), nullptr);
            if (!ass_track) {
                core::log::error("Failed to parse ASS file: %s", {file});
                return 0;
            }
            auto [scriptWidth, scriptHeight] = scriptSize();
            ass_set_storage_size(ass_renderer, scriptWidth, scriptHeight);
            g_storage_width = scriptWidth;
            g_storage_height = scriptHeight;
            update_margins();
            return 1;
        },
        0);
}

int32_t ass_bridge_render_frame(int64_t time_ms, uint32_t* pixels, int32_t width, int32_t height,
                                int32_t stride) {
    return guarded(
        [&]() -> int32_t {
            std::lock_guard lock(renderer_mutex);
            // A buffer that breaks the calling contract is left alone rather than overrun.
            if (!pixels || width < 1 || height < 1 || stride < width) return 0;
            ASS_Image* images = nullptr;
            if (ass_renderer && ass_track) {
                int changed = 0; // every frame is cleared and drawn in full, so it is not looked at
                images = ass_render_frame(ass_renderer, ass_track, time_ms, &changed);
            }
            // libass works first, while its caches are warm; then the buffer is cleared and drawn
            // in one pass over it.
            ass_bridge_internal::drawFrame(images, pixels, width, height, stride);
            return images ? 1 : 0;
        },
        0);
}

void ass_bridge_update_size(int32_t width, int32_t height) {
    guarded([&] {
        std::lock_guard lock(renderer_mutex);
        if (!ass_renderer) return;
        ass_set_frame_size(ass_renderer, width, height);
        g_width = width;
        g_height = height;
        update_margins();
    });
}

void ass_bridge_set_fonts_dir(const char* dir) {
    guarded([&] {
        std::lock_guard lock(renderer_mutex);
        if (!ass_library) return;
        // Only recorded, as in the library: its fonts come in with the next rebuild of the font
        // selection, here when there is a default font, else when a renderer is made.
        g_fonts_dir = text(dir);
        if (!ass_renderer) return;
        if (!g_default_font_path.empty()) applyFonts();
    });
}

void ass_bridge_destroy(void) {
    guarded([&] {
        std::lock_guard lock(renderer_mutex);
        if (ass_track) {
            ass_free_track(ass_track);
            ass_track = nullptr;
        }
        if (ass_renderer) {
            ass_renderer_done(ass_renderer);
            ass_renderer = nullptr;
        }
        if (ass_library) {
            ass_library_done(ass_library);
            ass_library = nullptr;
        }
        g_added_font_files.clear();
        g_fonts_dir.clear();
        g_width = 0;
        g_height = 0;
        g_default_font_path.clear();
        g_storage_width = 0;
        g_storage_height = 0;
        g_margins = {};
    });
}

} // extern "C"

namespace ass_bridge_internal {

std::vector<std::string> defaultFontCandidates() {
    std::lock_guard lock(renderer_mutex);
    return fontCandidates();
}

void setFontCandidates(std::vector<std::string> candidates) {
    std::lock_guard lock(renderer_mutex);
    g_font_candidates_override = std::move(candidates);
}

void resetFontCandidates() {
    std::lock_guard lock(renderer_mutex);
    g_font_candidates_override.reset();
}

Snapshot snapshot() {
    std::lock_guard lock(renderer_mutex);
    return Snapshot{ass_library != nullptr,
                    ass_renderer != nullptr,
                    ass_track != nullptr,
                    g_default_font_path,
                    g_width,
                    g_height,
                    g_storage_width,
                    g_storage_height,
                    g_margins};
}

} // namespace ass_bridge_internal

} // namespace vorn

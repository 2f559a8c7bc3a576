// The image library's costs. Decoding a poster-sized picture per format, as a ratio to the codec
// library's own decode of the same file into the same pixels; the cost of a memory cache hit; and
// a stage's worth of large posters: 500 simultaneous loads of 2000 x 3000 JPEG posters for
// 180 x 270 views, with and without the views' target size, each in a process of its own so that
// its peak memory is its own.
#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/images/ImageDecoder.h"
#include "platform/images/ImageManager.h"
#include "tests/support/JpegWriter.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <avif/avif.h>
#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace vorn;

namespace {

using Clock = std::chrono::steady_clock;

// An absent read result becomes empty data, which leaves it to the caller to notice the failure.
std::string poster(const char* ext) {
    return core::paths::readFile(std::string(VORN_SOURCE_DIR) + "/tests/fixtures/images/poster." + ext)
        .value_or(std::string());
}

const std::uint8_t* bytes(const std::string& data) {
    return reinterpret_cast<const std::uint8_t*>(data.data());
}

std::string tempDir(const char* what) {
    return std::filesystem::temp_directory_path().string() + "/vorn-bench-" + what + "-" +
           std::to_string(::getpid());
}

// A 2000 x 3000 poster: gradients, a disc and grain, as a baseline JPEG of quality 85.
std::string largePosterJpeg() {
    const int w = 2000, h = 3000;
    std::uint32_t seed = 12345;
    return vorn::test::writeJpeg(
        w, h,
        [&](int y, std::uint8_t* row) {
            for (int x = 0; x < w; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const double grain = static_cast<int>((seed >> 24) % 9) - 4;
                const double fx = x / double(w), fy = y / double(h);
                double r = 40 + 150 * fy + 30 * std::sin(fx * 9), g = 30 + 90 * fx * (1 - fy),
                       b = 80 + 120 * (1 - fy);
                const double dx = x - w * 0.5, dy = y - h * 0.38;
                if (dx * dx + dy * dy < 520.0 * 520.0) r += 80, g += 60;
                auto clamp = [&](double v) {
                    return static_cast<std::uint8_t>(std::fmin(255, std::fmax(0, v + grain)));
                };
                row[x * 3] = clamp(r), row[x * 3 + 1] = clamp(g), row[x * 3 + 2] = clamp(b);
            }
        },
        {.quality = 85});
}

long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

enum class Source { Files, Http };

struct StageRun {
    double seconds = 0;
    double peakMb = 0;  // peak resident memory above what the process held before the loads
    double cacheMb = 0; // the memory cache at the end
    int images = 0;
    int pixelWidth = 0; // of the last image
};

// In a child process: 500 loads of distinct URLs at once, waited for on the main loop. Each
// completion drops its image, as a view that scrolled away would; what stays is the library's.
// Over HTTP the posters come from a loopback server in the same process, into an empty disk cache.
StageRun runStage(std::vector<std::string> urls, const std::string& jpeg, Source source, bool withTarget) {
    core::RunLoop& loop = core::RunLoop::main();
    images::ImageManager::Config config;
    config.diskDirectory = tempDir("stage-cache");
    std::filesystem::remove_all(config.diskDirectory);
    httplib::Server server;
    std::thread serving;
    if (source == Source::Http) {
        // Loopback, and only under a path made for this run.
        std::random_device random;
        const std::string secret = std::to_string(random()) + std::to_string(random());
        server.Get("/" + secret + "/p/(.+)", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(jpeg, "image/jpeg");
        });
        const int port = server.bind_to_any_port("127.0.0.1");
        serving = std::thread([&] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
        for (std::size_t i = 0; i < urls.size(); ++i)
            urls[i] = "http://127.0.0.1:" + std::to_string(port) + "/" + secret + "/p/" + std::to_string(i) +
                      ".jpg";
    }
    auto manager = std::make_shared<images::ImageManager>(config);
    StageRun run;
    const long before = statusKb("VmRSS:");
    const auto start = Clock::now();
    int done = 0;
    for (const auto& url : urls) {
        images::LoadOptions options;
        if (withTarget) options.targetPixelSize = {180, 270};
        manager->loadImage(url, options, [&](const images::LoadResult& r) {
            ++done;
            if (r.image) {
                ++run.images;
                run.pixelWidth = r.image->pixelWidth();
            }
        });
    }
    loop.runUntil([&] { return done == static_cast<int>(urls.size()); }, 600);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakMb = (statusKb("VmHWM:") - before) / 1024.0;
    run.cacheMb = manager->memoryCache().totalBytes() / 1048576.0;
    if (serving.joinable()) {
        server.stop();
        serving.join();
    }
    return run;
}

// One run in a child process of its own.
StageRun inChild(const std::vector<std::string>& urls, const std::string& jpeg, Source source,
                 bool withTarget) {
    StageRun run;
    int fds[2];
    if (::pipe(fds) != 0) return run;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        StageRun r = runStage(urls, jpeg, source, withTarget);
        [[maybe_unused]] auto n = ::write(fds[1], &r, sizeof r);
        ::_exit(0);
    }
    ::close(fds[1]);
    if (::read(fds[0], &run, sizeof run) != sizeof run) run = StageRun{};
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    return run;
}

// The loads for 180 x 270 views, then the same loads without a target size; the time reported is
// that of the first. Counters: peak memory and time of each, and their ratios (target / none).
void stageOfLargePosters(benchmark::State& state, Source source) {
    const std::string dir = tempDir("stage");
    std::filesystem::create_directories(dir);
    const std::string jpeg = largePosterJpeg();
    std::vector<std::string> urls;
    for (int i = 0; i < 500; ++i) {
        const std::string path = dir + "/poster" + std::to_string(i) + ".jpg";
        if (i == 0)
            core::paths::writeFile(path, jpeg);
        else
            std::filesystem::create_hard_link(dir + "/poster0.jpg", path);
        urls.push_back(core::Url::fromPath(path).absoluteString());
    }
    StageRun sized, whole;
    for (auto _ : state) {
        sized = inChild(urls, jpeg, source, true);
        whole = inChild(urls, jpeg, source, false);
        if (sized.images != 500 || whole.images != 500) state.SkipWithError("a load failed");
        state.SetIterationTime(sized.seconds);
    }
    state.counters["target_peak_MB"] = sized.peakMb;
    state.counters["target_cache_MB"] = sized.cacheMb;
    state.counters["target_px"] = sized.pixelWidth;
    state.counters["none_peak_MB"] = whole.peakMb;
    state.counters["none_cache_MB"] = whole.cacheMb;
    state.counters["none_s"] = whole.seconds;
    state.counters["peak_ratio"] = whole.peakMb > 0 ? sized.peakMb / whole.peakMb : 0;
    state.counters["time_ratio"] = whole.seconds > 0 ? sized.seconds / whole.seconds : 0;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::remove_all(tempDir("stage-cache"), ec);
}
// First, while the process has no threads to lose in the fork.
BENCHMARK_CAPTURE(stageOfLargePosters, files, Source::Files)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stageOfLargePosters, http, Source::Http)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The codec libraries' own decodes into premultiplied 32-bit words in the machine's byte order,
// the pixels the library hands out, each into a buffer of its own.
bool ownPng(const std::string& data, std::vector<std::uint32_t>& out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return false;
    image.format = PNG_FORMAT_BGRA;
    out.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    const bool ok = png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
    png_image_free(&image);
    return ok;
}

bool ownJpeg(const std::string& data, std::vector<std::uint32_t>& out) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes(data), data.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    out.assign(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_height, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row =
            reinterpret_cast<JSAMPROW>(out.data() + std::size_t(cinfo.output_scanline) * cinfo.output_width);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool ownWebp(const std::string& data, std::vector<std::uint32_t>& out) {
    int w = 0, h = 0;
    if (!WebPGetInfo(bytes(data), data.size(), &w, &h)) return false;
    out.assign(static_cast<std::size_t>(w) * h, 0);
    return WebPDecodeBGRAInto(bytes(data), data.size(), reinterpret_cast<std::uint8_t*>(out.data()),
                              out.size() * 4, w * 4) != nullptr;
}

bool ownAvif(const std::string& data, std::vector<std::uint32_t>& out) {
    avifDecoder* decoder = avifDecoderCreate();
    decoder->codecChoice = AVIF_CODEC_CHOICE_DAV1D;
    decoder->maxThreads = 1;
    bool ok = avifDecoderSetIOMemory(decoder, bytes(data), data.size()) == AVIF_RESULT_OK &&
              avifDecoderParse(decoder) == AVIF_RESULT_OK && avifDecoderNextImage(decoder) == AVIF_RESULT_OK;
    if (ok) {
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, decoder->image);
        rgb.format = AVIF_RGB_FORMAT_BGRA;
        rgb.depth = 8;
        rgb.alphaPremultiplied = AVIF_TRUE;
        out.assign(static_cast<std::size_t>(rgb.width) * rgb.height, 0);
        rgb.pixels = reinterpret_cast<std::uint8_t*>(out.data());
        rgb.rowBytes = rgb.width * 4;
        ok = avifImageYUVToRGB(decoder->image, &rgb) == AVIF_RESULT_OK;
    }
    avifDecoderDestroy(decoder);
    return ok;
}

// Library and codec in alternation, so that both see the same machine; the counter "ratio" is
// the library's time over the codec's.
void decode(benchmark::State& state, const char* ext,
            bool (*own)(const std::string&, std::vector<std::uint32_t>&)) {
    const std::string data = poster(ext);
    std::vector<std::uint32_t> pixels;
    if (!images::ImageDecoder::decode(data) || !own(data, pixels)) {
        state.SkipWithError("fixture missing or undecodable");
        return;
    }
    Clock::duration ours{}, theirs{};
    for (auto _ : state) {
        const auto a = Clock::now();
        benchmark::DoNotOptimize(images::ImageDecoder::decode(data));
        const auto b = Clock::now();
        own(data, pixels);
        benchmark::DoNotOptimize(pixels.data());
        theirs += Clock::now() - b;
        ours += b - a;
    }
    state.counters["library_us"] =
        std::chrono::duration<double, std::micro>(ours).count() / state.iterations();
    state.counters["codec_us"] =
        std::chrono::duration<double, std::micro>(theirs).count() / state.iterations();
    state.counters["ratio"] = std::chrono::duration<double>(ours) / std::chrono::duration<double>(theirs);
}
BENCHMARK_CAPTURE(decode, png, "png", ownPng)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK_CAPTURE(decode, jpeg, "jpg", ownJpeg)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK_CAPTURE(decode, webp, "webp", ownWebp)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK_CAPTURE(decode, avif, "avif", ownAvif)->Unit(benchmark::kMillisecond)->MinTime(1);

void memoryCacheFind(benchmark::State& state) {
    images::MemoryCache cache(256u << 20);
    for (int i = 0; i < 500; ++i)
        cache.store("https://img.example/p/" + std::to_string(i) + ".jpg", gfx::Image::make(342, 513));
    // One of the 500 keys stored above, built before the loop so that making the string is not
    // timed.
    const std::string key = "https://img.example/p/250.jpg";
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.find(key));
}
BENCHMARK(memoryCacheFind);

// loadImage of an image in memory, then main-loop turns until its completion ran.
void memoryHitLoad(benchmark::State& state) {
    core::RunLoop& loop = core::RunLoop::main();
    const std::string dir = tempDir("hit");
    images::ImageManager::Config config;
    config.diskDirectory = dir;
    auto manager = std::make_shared<images::ImageManager>(config);
    const std::string url = std::string(VORN_SOURCE_DIR) + "/tests/fixtures/images/poster.jpg";
    bool done = false;
    manager->loadImage(url, {}, [&](const images::LoadResult&) { done = true; });
    loop.runUntil([&] { return done; }, 10);
    for (auto _ : state) {
        done = false;
        manager->loadImage(
            url, {}, [&](const images::LoadResult& r) { done = r.cacheType == images::CacheType::Memory; });
        while (!done)
            loop.runOnce();
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(memoryHitLoad)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

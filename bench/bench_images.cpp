// Decode throughput per format on poster-sized pictures (342 x 513), and the cost of a memory
// cache hit: the cache lookup alone, and a whole load until its completion ran on the main loop.
#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/images/ImageDecoder.h"
#include "platform/images/ImageManager.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

using namespace vorn;

namespace {

// An absent read result becomes empty data, which leaves it to the caller to notice the failure.
std::string poster(const char* ext) {
    return core::paths::readFile(std::string(VORN_SOURCE_DIR) + "/tests/fixtures/images/poster." + ext)
        .value_or(std::string());
}

void decode(benchmark::State& state, const char* ext) {
    const std::string data = poster(ext);
    // A trial decode outside the timed loop, so that a failing decode is reported and not timed as
    // a fast one.
    if (!images::ImageDecoder::decode(data)) {
        state.SkipWithError("fixture missing or undecodable");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(images::ImageDecoder::decode(data));
    state.SetItemsProcessed(state.iterations());
    // Counts compressed file bytes, not decoded pixels: 100 iterations over a 40,000-byte file
    // make 4,000,000. A format with a smaller file therefore shows a lower byte rate at equal
    // decode time, while the item rate compares formats directly.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
    state.counters["file_bytes"] = static_cast<double>(data.size());
}
BENCHMARK_CAPTURE(decode, png, "png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, jpeg, "jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, webp, "webp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, avif, "avif")->Unit(benchmark::kMillisecond);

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
    // The process id gives runs that overlap in time separate directories, so the removal at the
    // end deletes only this run's files.
    const std::string dir =
        std::filesystem::temp_directory_path().string() + "/vorn-bench-" + std::to_string(::getpid());
    images::ImageManager::Config config;
    config.diskDirectory = dir;
    auto manager = std::make_shared<images::ImageManager>(config);
    const std::string url = std::string(VORN_SOURCE_DIR) + "/tests/fixtures/images/poster.jpg";
    bool done = false;
    // An untimed first load, so that the timed ones can find the image in memory.
    manager->loadImage(url, {}, [&](const images::LoadResult&) { done = true; });
    loop.runUntil([&] { return done; }, 10);
    for (auto _ : state) {
        // Cleared before the call, because clearing it afterwards would wipe the result of a
        // completion that ran inside loadImage.
        done = false;
        manager->loadImage(
            url, {}, [&](const images::LoadResult& r) { done = r.cacheType == images::CacheType::Memory; });
        while (!done)
            loop.runOnce();
    }
    // With the error_code overload a failed removal is reported in ec instead of thrown.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(memoryHitLoad)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

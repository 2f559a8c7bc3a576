// One 1280x720 frame of a two-line styled subtitle with outline and shadow: the bridge's whole call,
// libass's own ass_render_frame for the same frames, and the parts the bridge adds (clearing the buffer,
// compositing the image list), so that the bridge's overhead reads as a ratio.

#include "AssRenderer/AssRendererBridge.h"
#include "AssRenderer/AssRendererBridgeInternal.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kScript = std::string(VORN_SOURCE_DIR) + "/tests/fixtures/ass/styled.ass";

// Display-rate times inside the dialogue's 1-9 s span.
int64_t frameTime(int64_t frame) {
    return 1000 + (frame * 16) % 8000;
}

void BM_BridgeRenderFrame(benchmark::State& state) {
    vorn::ass_bridge_init(kWidth, kHeight, kFont.c_str());
    if (!vorn::ass_bridge_load_file(kScript.c_str())) state.SkipWithError("styled.ass did not load");
    std::vector<uint32_t> pixels(std::size_t(kWidth) * kHeight);
    int64_t frame = 0;
    for (auto _ : state) {
        int32_t r = vorn::ass_bridge_render_frame(frameTime(frame++), pixels.data(), kWidth, kHeight, kWidth);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    vorn::ass_bridge_destroy();
}
BENCHMARK(BM_BridgeRenderFrame)->Unit(benchmark::kMicrosecond);

// A renderer of its own, set up as the bridge sets up its own.
struct Libass {
    ASS_Library* library = ass_library_init();
    ASS_Renderer* renderer = ass_renderer_init(library);
    ASS_Track* track = nullptr;
    Libass() {
        ass_set_fonts(renderer, kFont.c_str(), "sans-serif", ASS_FONTPROVIDER_NONE, nullptr, 1);
        ass_set_frame_size(renderer, kWidth, kHeight);
        std::string path = kScript;
        track = ass_read_file(library, path.data(), nullptr);
        if (track) ass_set_storage_size(renderer, track->PlayResX, track->PlayResY);
        ass_set_margins(renderer, 0, 0, 0, 0);
    }
    ~Libass() {
        if (track) ass_free_track(track);
        ass_renderer_done(renderer);
        ass_library_done(library);
    }
};

void BM_LibassRenderFrame(benchmark::State& state) {
    Libass ass;
    if (!ass.track) state.SkipWithError("styled.ass did not load");
    int64_t frame = 0;
    for (auto _ : state) {
        int changed = 0;
        ASS_Image* images = ass_render_frame(ass.renderer, ass.track, frameTime(frame++), &changed);
        benchmark::DoNotOptimize(images);
    }
}
BENCHMARK(BM_LibassRenderFrame)->Unit(benchmark::kMicrosecond);

void BM_ClearBuffer(benchmark::State& state) {
    std::vector<uint32_t> pixels(std::size_t(kWidth) * kHeight);
    for (auto _ : state) {
        for (int32_t row = 0; row < kHeight; ++row)
            std::memset(pixels.data() + std::size_t(row) * kWidth, 0, std::size_t(kWidth) * 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ClearBuffer)->Unit(benchmark::kMicrosecond);

void BM_CompositeImageList(benchmark::State& state) {
    Libass ass;
    int changed = 0;
    ASS_Image* images = ass.track ? ass_render_frame(ass.renderer, ass.track, 5000, &changed) : nullptr;
    if (!images) state.SkipWithError("no images at 5 s");
    int64_t covered = 0;
    for (const ASS_Image* i = images; i; i = i->next)
        covered += int64_t(i->w) * i->h;
    std::vector<uint32_t> pixels(std::size_t(kWidth) * kHeight);
    for (auto _ : state) {
        vorn::ass_bridge_internal::compositeImages(images, pixels.data(), kWidth, kHeight, kWidth);
        benchmark::ClobberMemory();
    }
    state.counters["bitmap_pixels"] = double(covered);
}
BENCHMARK(BM_CompositeImageList)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

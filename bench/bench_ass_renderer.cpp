// One 1280x720 frame through the subtitle renderer, against what libass itself costs for it, for two
// scripts: the typical two-line styled subtitle and a dense one (ten lines, blurred, outlined).
//
// Frame/<script> measures, in one loop and turn by turn, the bridge's whole call, libass's own
// ass_render_frame on a renderer set up the same way, and clearing a buffer of the same size; each
// part's median thread CPU time is taken, so that all three see the same machine and cache state.
// The parts measured alone follow, each the fastest of five runs (Bridge, Libass, Clear, and
// LibassThenClear, which is libass and the clear in one loop), and the compositing of one frame's image list
// alone with every kernel the machine runs. After the runs the ratios are printed: bridge / (libass + clear),
// and compositing in bitmap pixels per nanosecond.

#include "AssRenderer/AssRendererBridge.h"
#include "AssRenderer/AssRendererBridgeInternal.h"
#include "bench/Median.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Script {
    const char* name;
    const char* file;
};
const Script kScripts[] = {{"typical", "styled.ass"}, {"dense", "dense.ass"}};

std::string scriptPath(const Script& s) {
    return std::string(VORN_SOURCE_DIR) + "/tests/fixtures/ass/" + s.file;
}

// Display-rate times inside both scripts' dialogue (1-9 s).
int64_t frameTime(int64_t frame) {
    return 1000 + (frame * 16) % 8000;
}

using Buffer = std::vector<uint32_t>;
Buffer frameBuffer() {
    return Buffer(std::size_t(kWidth) * kHeight);
}

// A renderer of its own, set up as the bridge sets up its own.
struct Libass {
    ASS_Library* library = ass_library_init();
    ASS_Renderer* renderer = ass_renderer_init(library);
    ASS_Track* track = nullptr;
    explicit Libass(const Script& script) {
        ass_set_fonts(renderer, kFont.c_str(), "sans-serif", ASS_FONTPROVIDER_NONE, nullptr, 1);
        ass_set_frame_size(renderer, kWidth, kHeight);
        std::string path = scriptPath(script);
        track = ass_read_file(library, path.data(), nullptr);
        if (track) ass_set_storage_size(renderer, track->PlayResX, track->PlayResY);
        ass_set_margins(renderer, 0, 0, 0, 0);
    }
    ~Libass() {
        if (track) ass_free_track(track);
        ass_renderer_done(renderer);
        ass_library_done(library);
    }
    ASS_Image* render(int64_t timeMs) {
        int changed = 0;
        return ass_render_frame(renderer, track, timeMs, &changed);
    }
};

// The bridge with the script loaded, for the scope.
struct Bridge {
    bool loaded = false;
    explicit Bridge(const Script& script) {
        vorn::ass_bridge_init(kWidth, kHeight, kFont.c_str());
        loaded = vorn::ass_bridge_load_file(scriptPath(script).c_str()) == 1;
    }
    ~Bridge() { vorn::ass_bridge_destroy(); }
    void render(int64_t timeMs, Buffer& pixels) {
        benchmark::DoNotOptimize(
            vorn::ass_bridge_render_frame(timeMs, pixels.data(), kWidth, kHeight, kWidth));
        benchmark::ClobberMemory();
    }
};

// The clear that any caller of libass pays: every row's pixels set to 0.
void clear(Buffer& pixels) {
    for (int32_t row = 0; row < kHeight; ++row)
        std::memset(pixels.data() + std::size_t(row) * kWidth, 0, std::size_t(kWidth) * 4);
    benchmark::ClobberMemory();
}

double threadCpuMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

using vorn::bench::median;

void frameSideBySide(benchmark::State& state, const Script& script) {
    Bridge bridge(script);
    Libass ass(script);
    if (!bridge.loaded || !ass.track) state.SkipWithError("script did not load");
    Buffer bridged = frameBuffer(), cleared = frameBuffer();
    std::vector<double> bridgeTimes, libassTimes, clearTimes;
    int64_t frame = 0;
    for (auto _ : state) {
        int64_t timeMs = frameTime(frame++);
        double t0 = threadCpuMicros();
        bridge.render(timeMs, bridged);
        double t1 = threadCpuMicros();
        benchmark::DoNotOptimize(ass.render(timeMs));
        double t2 = threadCpuMicros();
        clear(cleared);
        double t3 = threadCpuMicros();
        bridgeTimes.push_back(t1 - t0);
        libassTimes.push_back(t2 - t1);
        clearTimes.push_back(t3 - t2);
    }
    state.counters["bridge_us"] = median(bridgeTimes);
    state.counters["libass_us"] = median(libassTimes);
    state.counters["clear_us"] = median(clearTimes);
}

void bridgeAlone(benchmark::State& state, const Script& script) {
    Bridge bridge(script);
    if (!bridge.loaded) state.SkipWithError("script did not load");
    Buffer pixels = frameBuffer();
    int64_t frame = 0;
    for (auto _ : state)
        bridge.render(frameTime(frame++), pixels);
}

void libassAlone(benchmark::State& state, const Script& script) {
    Libass ass(script);
    if (!ass.track) state.SkipWithError("script did not load");
    int64_t frame = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ass.render(frameTime(frame++)));
}

void libassThenClear(benchmark::State& state, const Script& script) {
    Libass ass(script);
    if (!ass.track) state.SkipWithError("script did not load");
    Buffer pixels = frameBuffer();
    int64_t frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ass.render(frameTime(frame++)));
        clear(pixels);
    }
}

void clearAlone(benchmark::State& state) {
    Buffer pixels = frameBuffer();
    for (auto _ : state)
        clear(pixels);
}

// The image list of the frame at 5 s drawn into the buffer (no clearing) by one kernel.
void compositeAlone(benchmark::State& state, const Script& script,
                    const vorn::ass_bridge_internal::CompositeKernel& kernel) {
    Libass ass(script);
    ASS_Image* images = ass.track ? ass.render(5000) : nullptr;
    if (!images) state.SkipWithError("no images at 5 s");
    int64_t covered = 0;
    for (const ASS_Image* i = images; i; i = i->next)
        covered += int64_t(i->w) * i->h;
    Buffer pixels = frameBuffer();
    for (auto _ : state) {
        vorn::ass_bridge_internal::compositeImages(images, pixels.data(), kWidth, kHeight, kWidth, &kernel);
        benchmark::ClobberMemory();
    }
    state.counters["bitmap_pixels"] = double(covered);
}

// Keeps what the runs measured, for the ratios printed after them.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.error_occurred) continue;
            // Of repeated runs, the fastest: the machine's other work only ever adds time.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "min") continue;
            auto& kept = results[run.run_name.function_name];
            kept["cpu_us"] = run.GetAdjustedCPUTime();
            for (const auto& [name, counter] : run.counters)
                kept[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        std::printf("\nbridge / (libass + clear), 1280x720:\n");
        for (const auto& s : kScripts) {
            std::string n = s.name;
            if (has("Frame/" + n, "bridge_us")) {
                double bridge = at("Frame/" + n, "bridge_us"), libass = at("Frame/" + n, "libass_us"),
                       cleared = at("Frame/" + n, "clear_us");
                std::printf("  %-8s %.2f  side by side (%.0f us / (%.0f + %.0f) us)\n", s.name,
                            bridge / (libass + cleared), bridge, libass, cleared);
            }
            if (has("Bridge/" + n, "cpu_us") && has("Libass/" + n, "cpu_us") && has("Clear", "cpu_us")) {
                double bridge = at("Bridge/" + n, "cpu_us"), libass = at("Libass/" + n, "cpu_us"),
                       cleared = at("Clear", "cpu_us");
                std::printf("  %-8s %.2f  each alone   (%.0f us / (%.0f + %.0f) us", s.name,
                            bridge / (libass + cleared), bridge, libass, cleared);
                if (has("LibassThenClear/" + n, "cpu_us"))
                    std::printf("; libass then clear in one loop: %.0f us",
                                at("LibassThenClear/" + n, "cpu_us"));
                std::printf(")\n");
            }
        }
        std::printf("compositing one frame's image list alone, bitmap pixels per ns:\n");
        for (const auto& s : kScripts)
            for (const auto& k : vorn::ass_bridge_internal::compositeKernels()) {
                std::string name = std::string("Composite/") + k.name + "/" + s.name;
                if (has(name, "bitmap_pixels"))
                    std::printf("  %-8s %-6s %.2f\n", s.name, k.name,
                                at(name, "bitmap_pixels") / (at(name, "cpu_us") * 1000));
            }
    }

private:
    bool has(const std::string& run, const std::string& what) const {
        auto r = results.find(run);
        return r != results.end() && r->second.count(what);
    }
    double at(const std::string& run, const std::string& what) const { return results.at(run).at(what); }
    std::map<std::string, std::map<std::string, double>> results;
};

} // namespace

// Repeated, and the fastest run kept.
benchmark::internal::Benchmark* fastestOf(benchmark::internal::Benchmark* b) {
    return b->Unit(benchmark::kMicrosecond)
        ->Repetitions(5)
        ->ComputeStatistics(
            "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true);
}

int main(int argc, char** argv) {
    using benchmark::RegisterBenchmark;
    for (const auto& s : kScripts)
        RegisterBenchmark((std::string("Frame/") + s.name).c_str(), frameSideBySide, s)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(2);
    for (const auto& s : kScripts) {
        std::string n = s.name;
        fastestOf(RegisterBenchmark(("Bridge/" + n).c_str(), bridgeAlone, s));
        fastestOf(RegisterBenchmark(("Libass/" + n).c_str(), libassAlone, s));
        fastestOf(RegisterBenchmark(("LibassThenClear/" + n).c_str(), libassThenClear, s));
    }
    fastestOf(RegisterBenchmark("Clear", clearAlone));
    for (const auto& s : kScripts)
        for (const auto& k : vorn::ass_bridge_internal::compositeKernels())
            fastestOf(RegisterBenchmark((std::string("Composite/") + k.name + "/" + s.name).c_str(),
                                        compositeAlone, s, k));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
}

// The overlay rendering a dense 1280x720 subtitle at display rate: frames rendered per second, the
// render queue's depth over time, and the main thread's time per display tick. The benchmark drives
// the ticks with a display link of its own (the overlay's is stopped) so that it can time each one.

#include "AssRenderer/AssOverlayView.h"
#include "AssRenderer/AssRendererBridge.h"

#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/Screen.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <time.h>
#include <vector>

namespace {

double threadCpuMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

const std::string kScript = std::string(VORN_SOURCE_DIR) + "/tests/fixtures/ass/dense.ass";

void BM_OverlaySustained(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int fps = int(state.range(0));
    const double seconds = 3;
    auto& loop = vorn::core::RunLoop::main();
    vorn::ui::Screen::main().configure({1280, 720}, 1, fps);
    // A package without its own font: the bridge falls back to the system's sans-serif face.
    vorn::core::Bundle::setMain(std::make_shared<vorn::core::Bundle>(std::filesystem::temp_directory_path()));

    for (auto _ : state) {
        // The display link runs only for an overlay that is in a superview.
        auto root = vorn::ui::View::make({0, 0, 1280, 720});
        auto view = vorn::AssOverlayView::make({0, 0, 1280, 720});
        root->addSubview(view);
        view->setSubtitlePath(kScript);
        view->layoutIfNeeded();
        if (!loop.runUntil([&] { return view->hasDisplayLink(); }, 10)) {
            state.SkipWithError("dense.ass did not load");
            break;
        }
        view->stopDisplayLink();
        loop.drain();

        std::vector<double> tickMicros;    // wall time: includes the main thread being descheduled
        std::vector<double> tickCpuMicros; // the main thread's own work
        std::vector<std::size_t> depth;
        std::shared_ptr<vorn::gfx::Image> last;
        int frames = 0;
        auto start = Clock::now();
        auto link = vorn::ui::DisplayLink::make([&](vorn::ui::DisplayLink& l) {
            depth.push_back(view->renderQueue()->pendingCount());
            if (auto image = view->displayImage(); image && image != last) {
                ++frames;
                last = image;
            }
            // The script's progress arrives four times a second; the overlay extrapolates between.
            if (tickMicros.size() % 15 == 0)
                view->setTime(
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
            auto t0 = Clock::now();
            double cpu0 = threadCpuMicros();
            view->renderTick(l);
            tickCpuMicros.push_back(threadCpuMicros() - cpu0);
            tickMicros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        });
        link->addToMainRunLoop();
        loop.runUntil([] { return false; }, seconds);
        link->invalidate();
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

        view->renderQueue()->sync([] {});
        loop.drain();
        view.reset();
        loop.drain();

        std::sort(tickMicros.begin(), tickMicros.end());
        std::sort(tickCpuMicros.begin(), tickCpuMicros.end());
        state.counters["tick_cpu_us_p50"] =
            tickCpuMicros.empty() ? 0 : tickCpuMicros[tickCpuMicros.size() / 2];
        state.counters["tick_cpu_us_p99"] =
            tickCpuMicros.empty() ? 0 : tickCpuMicros[tickCpuMicros.size() * 99 / 100];
        double sum = 0;
        for (double t : tickMicros)
            sum += t;
        double depthSum = 0;
        for (auto d : depth)
            depthSum += double(d);
        state.counters["ticks_per_s"] = double(tickMicros.size()) / elapsed;
        state.counters["frames_per_s"] = frames / elapsed;
        state.counters["tick_us_mean"] = tickMicros.empty() ? 0 : sum / double(tickMicros.size());
        state.counters["tick_us_p50"] = tickMicros.empty() ? 0 : tickMicros[tickMicros.size() / 2];
        state.counters["ticks_over_1ms"] =
            double(std::count_if(tickMicros.begin(), tickMicros.end(), [](double t) { return t > 1000; }));
        state.counters["tick_us_p99"] = tickMicros.empty() ? 0 : tickMicros[tickMicros.size() * 99 / 100];
        state.counters["queue_depth_mean"] = depth.empty() ? 0 : depthSum / double(depth.size());
        state.counters["queue_depth_max"] =
            depth.empty() ? 0 : double(*std::max_element(depth.begin(), depth.end()));
    }
    vorn::core::Bundle::setMain(nullptr);
}
BENCHMARK(BM_OverlaySustained)->Arg(60)->Arg(240)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    vorn::core::RunLoop::main(); // the main run loop belongs to this thread
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vorn::ass_bridge_destroy();
}

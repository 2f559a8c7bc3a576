// The overlay rendering a 1280x720 subtitle at display rate: frames rendered per second, the render
// queue's depth over time, and the main thread's time per display tick. The benchmark drives the
// ticks with a display link of its own (the overlay's is stopped) so that it can time each one. A
// second thread takes the overlay's image all along, as drawing does, and times how long it waits
// for the buffer lock. The dense script changes every frame; the typical one stays the same, so
// most of its frames are found unchanged.

#include "AssRenderer/AssOverlayView.h"
#include "AssRenderer/AssRendererBridge.h"

#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace {

double threadCpuMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

const char* const kScripts[] = {"dense.ass", "styled.ass"};

void BM_OverlaySustained(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int fps = int(state.range(0));
    const std::string script =
        std::string(VORN_SOURCE_DIR) + "/tests/fixtures/ass/" + kScripts[state.range(1)];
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
        view->setSubtitlePath(script);
        view->layoutIfNeeded();
        if (!loop.runUntil([&] { return view->hasDisplayLink(); }, 10)) {
            state.SkipWithError("the script did not load");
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
        std::atomic<bool> probing{true};
        std::vector<double> waits;
        std::thread probe([&] {
            while (probing) {
                auto t0 = Clock::now();
                auto image = view->displayImage();
                waits.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
                image.reset();
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });
        link->addToMainRunLoop();
        loop.runUntil([] { return false; }, seconds);
        link->invalidate();
        probing = false;
        probe.join();
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

        view->renderQueue()->sync([] {});
        loop.drain();
        view->removeFromSuperview();
        loop.drain();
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
        std::sort(waits.begin(), waits.end());
        state.counters["lock_wait_us_p999"] = waits.empty() ? 0 : waits[waits.size() * 999 / 1000];
        state.counters["lock_wait_us_max"] = waits.empty() ? 0 : waits.back();
        state.counters["queue_depth_max"] =
            depth.empty() ? 0 : double(*std::max_element(depth.begin(), depth.end()));
    }
    vorn::core::Bundle::setMain(nullptr);
}
BENCHMARK(BM_OverlaySustained)
    ->ArgNames({"fps", "static"})
    ->Args({60, 0})
    ->Args({240, 0})
    ->Args({240, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// What finding a frame unchanged costs on the render queue (comparing it with the one shown), against
// what showing it again would cost: making the image on the render queue, and compositing the window
// with the overlay on the main thread.
void BM_UnchangedFrameCheck(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    auto& loop = vorn::core::RunLoop::main();
    vorn::ui::Screen::main().configure({1280, 720}, 1, 60);
    vorn::core::Bundle::setMain(std::make_shared<vorn::core::Bundle>(std::filesystem::temp_directory_path()));
    auto window = vorn::ui::Window::make({0, 0, 1280, 720});
    auto view = vorn::AssOverlayView::make({0, 0, 1280, 720});
    window->addSubview(view);
    view->setSubtitlePath(std::string(VORN_SOURCE_DIR) + "/tests/fixtures/ass/styled.ass");
    view->setTime(5000);
    window->layoutPass();
    loop.runUntil([&] { return view->displayImage() != nullptr; }, 10);
    view->removeFromSuperview();
    window->addSubview(view);
    loop.drain();
    auto shown = view->displayImage();
    if (!shown) state.SkipWithError("no frame");
    std::vector<uint32_t> a(shown ? shown->pixels() : nullptr,
                            shown ? shown->pixels() + 1280 * 720 : nullptr);
    std::vector<uint32_t> b = a;
    vorn::ui::Compositor compositor;
    double check = 0, image = 0, composite = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(std::memcmp(a.data(), b.data(), a.size() * 4));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(vorn::gfx::Image::fromPremultiplied(b.data(), 1280, 720, 1280));
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(compositor.renderFrame(*window, 1).pixels());
        auto t3 = Clock::now();
        check += std::chrono::duration<double, std::micro>(t1 - t0).count();
        image += std::chrono::duration<double, std::micro>(t2 - t1).count();
        composite += std::chrono::duration<double, std::micro>(t3 - t2).count();
    }
    double n = double(state.iterations());
    state.counters["check_us"] = check / n;
    state.counters["image_us"] = image / n;
    state.counters["composite_us"] = composite / n;
    state.counters["saved_per_check"] = (image + composite) / check;
    view->removeFromSuperview();
    loop.drain();
    view->renderQueue()->sync([] {});
    loop.drain();
    vorn::core::Bundle::setMain(nullptr);
}
BENCHMARK(BM_UnchangedFrameCheck)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    vorn::core::RunLoop::main(); // the main run loop belongs to this thread
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vorn::ass_bridge_destroy();
}

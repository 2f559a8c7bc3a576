// The player's streaming and start-up cost, each measured side by side with libVLC's own in the
// same run and printed as a ratio:
// - http_read: a 64 MB file read to its end over loopback http, through the media proxy with an
//   added header ÷ libVLC's own http access without headers (throughput; libVLC's stream dump
//   demuxer reads as fast as it can);
// - http_load: libVLC's open of a file over http to the end of its buffering (where the view
//   reports the load), through the proxy with a header ÷ libVLC's own http access, both with the
//   view's video callbacks; view_ratio: the view's setSource → "onVlcLoad" ÷ the same (the view's
//   figure includes starting its proxy, proxy_start_ms);
// - start_cold / start_warm: setSource → "onVlcLoad" of the player view on a local file, with no
//   other player alive and with another one playing ÷ libVLC's own open → playing on a warm
//   instance, with the view's video callbacks. libVLC's instance itself is made once per process
//   (instance_ms says what it costs).
// Every figure is the median of its rounds.
#include "VlcPlayer/VlcPlayerView.h"
#include "bench/Median.h"
#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/media/MediaProxy.h"
#include "platform/media/VlcMediaPlayer.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <vlc/vlc.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

using namespace vorn;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t bigSize = std::size_t{64} << 20;
constexpr double patience = 30;

std::string fixture(const std::string& name) {
    return std::string(VORN_SOURCE_DIR) + "/tests/fixtures/media/" + name;
}

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The origin on loopback: a 64 MB body (byte ranges too) and the small test film.
class Origin {
public:
    Origin() : big(bigSize, '\0'), clip(core::paths::readFile(fixture("clip.mkv")).value_or("")) {
        for (std::size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<char>(i * 2654435761u >> 13);
        server.Get("/big.bin", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(big.size(), "application/octet-stream",
                                     [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         return sink.write(big.data() + offset,
                                                           std::min<std::size_t>(length, 1 << 20));
                                     });
        });
        server.Get("/clip.mkv", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(clip, "video/x-matroska");
        });
        server.set_keep_alive_max_count(1);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~Origin() {
        server.stop();
        thread.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

private:
    std::string big;
    std::string clip;
    httplib::Server server;
    int port = 0;
    std::thread thread;
};

Origin& origin() {
    static Origin o;
    return o;
}

// libVLC used directly, with the options the view's player has.
class RawPlayer {
public:
    static libvlc_instance_t* instance() {
        static libvlc_instance_t* made = [] {
            auto options = media::VlcMediaPlayer::hostOptions(VlcPlayerView::playerOptions());
            std::vector<const char*> argv;
            for (const auto& o : options)
                argv.push_back(o.c_str());
            const auto start = Clock::now();
            libvlc_instance_t* i = libvlc_new(static_cast<int>(argv.size()), argv.data());
            instanceSeconds = since(start);
            return i;
        }();
        return made;
    }
    static inline double instanceSeconds = 0;

    // Opens the location and waits for the event; the seconds from the open to it. With frames,
    // the video comes through the video callbacks in the player view's format.
    static double open(const std::string& location, const std::vector<std::string>& options, int awaited,
                       bool bufferingDone = false, bool frames = false) {
        const auto start = Clock::now();
        libvlc_media_t* media = libvlc_media_new_location(instance(), location.c_str());
        for (const auto& o : options)
            libvlc_media_add_option(media, o.c_str());
        libvlc_media_player_t* player = libvlc_media_player_new_from_media(media);
        Sink sink;
        if (frames) {
            libvlc_video_set_callbacks(player, &Sink::lock, nullptr, nullptr, &sink);
            libvlc_video_set_format_callbacks(player, &Sink::format, nullptr);
        }
        Waiter waiter(awaited, bufferingDone);
        libvlc_event_manager_t* events = libvlc_media_player_event_manager(player);
        for (int type : {awaited, int(libvlc_MediaPlayerEncounteredError)})
            libvlc_event_attach(events, type, &Waiter::onEvent, &waiter);
        libvlc_media_player_play(player);
        const double seconds = waiter.wait(start);
        libvlc_media_player_stop(player);
        libvlc_media_player_release(player);
        libvlc_media_release(media);
        return seconds;
    }

private:
    struct Sink {
        std::vector<std::uint32_t> plane;
        static unsigned format(void** opaque, char* chroma, unsigned* width, unsigned* height,
                               unsigned* pitches, unsigned* lines) {
            auto* self = static_cast<Sink*>(*opaque);
            std::memcpy(chroma, "RV32", 4);
            pitches[0] = *width * 4;
            lines[0] = *height;
            self->plane.assign(std::size_t{*width} * *height, 0);
            return 1;
        }
        static void* lock(void* opaque, void** planes) {
            planes[0] = static_cast<Sink*>(opaque)->plane.data();
            return nullptr;
        }
    };
    struct Waiter {
        Waiter(int awaited, bool bufferingDone) : awaited(awaited), bufferingDone(bufferingDone) {}
        int awaited;
        bool bufferingDone;
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Clock::time_point> at;
        static void onEvent(const libvlc_event_t* e, void* data) {
            auto* self = static_cast<Waiter*>(data);
            if (e->type == libvlc_MediaPlayerBuffering && self->bufferingDone &&
                e->u.media_player_buffering.new_cache < 100.0f)
                return;
            std::lock_guard lock(self->mutex);
            if (!self->at) self->at = Clock::now();
            self->done.notify_all();
        }
        double wait(Clock::time_point start) {
            std::unique_lock lock(mutex);
            done.wait_for(lock, std::chrono::duration<double>(patience), [this] { return at.has_value(); });
            return at ? std::chrono::duration<double>(*at - start).count() : patience;
        }
    };
};

// A player view in a window of its own; setSource → "onVlcLoad" in seconds.
class ViewPlayer {
public:
    ViewPlayer() {
        view->setOnVlcLoad([this](core::Object) { loaded = true; });
        view->setOnVlcError([this](core::Object) { failed = true; });
        window->addSubview(view);
    }
    ~ViewPlayer() { view->removeFromSuperview(); }
    double load(core::Object source) {
        loaded = failed = false;
        const auto start = Clock::now();
        view->setSource(std::move(source));
        core::RunLoop::main().runUntil([this] { return loaded || failed; }, patience);
        return failed ? patience : since(start);
    }

private:
    std::shared_ptr<ui::Window> window = ui::Window::make(gfx::Rect(0, 0, 320, 180));
    std::shared_ptr<VlcPlayerView> view = VlcPlayerView::make(gfx::Rect(0, 0, 320, 180));
    bool loaded = false;
    bool failed = false;
};

void settle() {
    media::VlcMediaPlayer::waitForTeardown();
}

const std::vector<std::string> dump = {":demux=dump", ":demuxdump-file=/dev/null"};

void http_read(benchmark::State& state) {
    const std::string url = origin().url("/big.bin");
    std::vector<double> ownTimes, proxiedTimes;
    for (auto _ : state) {
        ownTimes.push_back(RawPlayer::open(url, dump, libvlc_MediaPlayerEndReached));
        auto proxy = media::MediaProxy::start({{"X-Bench-Token", "b3nch"}});
        proxiedTimes.push_back(RawPlayer::open(proxy->localUrl(url), dump, libvlc_MediaPlayerEndReached));
    }
    const double own = bench::median(ownTimes), proxied = bench::median(proxiedTimes);
    state.counters["own_MBps"] = 64 / own;
    state.counters["proxy_MBps"] = 64 / proxied;
    state.counters["ratio"] = own / proxied; // throughput through the proxy ÷ libVLC's own
}
BENCHMARK(http_read)->Iterations(9)->Unit(benchmark::kMillisecond);

// The same libVLC player set-up as the view's (video through the callbacks), once over libVLC's
// own http access and once through the proxy, to the end of buffering; and the view itself.
void http_load(benchmark::State& state) {
    const std::string url = origin().url("/clip.mkv");
    const std::vector<std::string> caching = {":network-caching=1500"};
    std::vector<double> ownTimes, proxiedTimes, viewTimes, proxyStarts;
    for (auto _ : state) {
        ownTimes.push_back(RawPlayer::open(url, caching, libvlc_MediaPlayerBuffering, true, true));
        {
            const auto made = Clock::now();
            auto proxy = media::MediaProxy::start({{"X-Bench-Token", "b3nch"}});
            proxyStarts.push_back(since(made));
            proxiedTimes.push_back(
                RawPlayer::open(proxy->localUrl(url), caching, libvlc_MediaPlayerBuffering, true, true));
        }
        {
            ViewPlayer player;
            viewTimes.push_back(
                player.load({{"uri", url}, {"headers", core::Object{{"X-Bench-Token", "b3nch"}}}}));
        }
        settle();
    }
    const double own = bench::median(ownTimes), proxied = bench::median(proxiedTimes),
                 view = bench::median(viewTimes);
    state.counters["own_ms"] = 1000 * own;
    state.counters["proxy_ms"] = 1000 * proxied;
    state.counters["view_ms"] = 1000 * view;
    state.counters["proxy_start_ms"] = 1000 * bench::median(proxyStarts);
    state.counters["ratio"] = proxied / own;
    state.counters["view_ratio"] = view / own;
}
BENCHMARK(http_load)->Iterations(21)->Unit(benchmark::kMillisecond);

void start(benchmark::State& state, bool warm) {
    const std::string file = core::Url::fromPath(fixture("clip.mkv")).absoluteString();
    std::optional<ViewPlayer> other;
    if (warm) {
        other.emplace();
        other->load({{"uri", file}});
    }
    std::vector<double> ownTimes, viewTimes;
    for (auto _ : state) {
        ownTimes.push_back(RawPlayer::open(file, {}, libvlc_MediaPlayerPlaying, false, true));
        {
            ViewPlayer player;
            viewTimes.push_back(player.load({{"uri", file}}));
        }
        settle();
    }
    const double own = bench::median(ownTimes), view = bench::median(viewTimes);
    state.counters["own_ms"] = 1000 * own;
    state.counters["view_ms"] = 1000 * view;
    state.counters["ratio"] = view / own;
    state.counters["instance_ms"] = 1000 * RawPlayer::instanceSeconds;
}
BENCHMARK_CAPTURE(start, start_cold, false)->Iterations(21)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(start, start_warm, true)->Iterations(21)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    core::RunLoop::main(); // the main run loop belongs to this thread
    RawPlayer::instance();
    // As at launch: the view's libVLC instance is made before the first playback.
    media::VlcMediaPlayer::prepare(VlcPlayerView::playerOptions());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

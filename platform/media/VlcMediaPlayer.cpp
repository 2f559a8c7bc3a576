#include "platform/media/VlcMediaPlayer.h"

#include "platform/core/DispatchQueue.h"
#include "platform/media/PlayerDelegate.h"
#include "platform/media/VideoSurfaceView.h"
#include "platform/media/VlcPlayerVariables.h"

#include <vlc/vlc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>

namespace vorn::media {

// The fields copied out of a libVLC event, which is valid only during its callback. The cache is a
// percentage and the length is in milliseconds; both stay 0 for other event types.
struct VlcMediaPlayer::Event {
    int type = 0;
    float cache = 0;
    std::int64_t length = 0;
};

namespace {

// Each type here has a case in handle(); one added without a case would do no more than run
// updateState().
constexpr int watchedEvents[] = {
    libvlc_MediaPlayerOpening,          libvlc_MediaPlayerBuffering, libvlc_MediaPlayerPlaying,
    libvlc_MediaPlayerPaused,           libvlc_MediaPlayerStopped,   libvlc_MediaPlayerEndReached,
    libvlc_MediaPlayerEncounteredError, libvlc_MediaPlayerESAdded,   libvlc_MediaPlayerLengthChanged,
};

// libVLC's messages can name request details of a media; none of them reaches a log.
void dropLogMessage(void*, int, const libvlc_log_t*, const char*, va_list) {}

// Looks for a PulseAudio server by environment variable, then for its socket, then for an ALSA
// device. A server named in the environment counts without being contacted.
bool hasSoundDevice() {
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) return true;
    std::error_code ec;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        if (std::filesystem::exists(std::filesystem::path(runtime) / "pulse" / "native", ec)) return true;
    // The error code turns a missing directory into an empty loop where an exception would be
    // thrown otherwise. The name pcmC0D0p matches; the capture device pcmC0D0c does not.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("pcmC") && name.ends_with("p")) return true; // an ALSA playback device
    }
    return false;
}

libvlc_instance_t* newInstance(const std::vector<std::string>& options) {
    std::vector<const char*> argv;
    for (const auto& o : options)
        argv.push_back(o.c_str());
    libvlc_instance_t* made = libvlc_new(static_cast<int>(argv.size()), argv.data());
    if (made) libvlc_log_set(made, dropLogMessage, nullptr);
    return made;
}

// One libVLC instance per set of global options, made once and kept for the process (never
// released, so that nothing of libVLC is torn down while the process exits).
struct Instances {
    std::mutex mutex;
    std::map<std::vector<std::string>, std::shared_future<libvlc_instance_t*>> made;
    // Where instances are made ahead of need. At exit it finishes first.
    std::shared_ptr<core::DispatchQueue> queue =
        core::DispatchQueue::makeSerial("org.vornmedia.media.instances");
    ~Instances() {
        queue->sync([] {});
    }

    // The instance's future, and the work that makes it when it is new.
    std::pair<std::shared_future<libvlc_instance_t*>,
              std::shared_ptr<std::packaged_task<libvlc_instance_t*()>>>
    find(const std::vector<std::string>& options) {
        std::lock_guard lock(mutex);
        if (auto it = made.find(options); it != made.end()) return {it->second, nullptr};
        auto work = std::make_shared<std::packaged_task<libvlc_instance_t*()>>(
            [options] { return newInstance(options); });
        auto future = work->get_future().share();
        made.emplace(options, future);
        return {future, work};
    }
};

Instances& instances() {
    static Instances kept;
    return kept;
}

libvlc_instance_t* instanceFor(const std::vector<std::string>& options) {
    auto [future, work] = instances().find(options);
    if (work) (*work)();
    return future.get();
}

// Where retired libVLC players are stopped and released. At exit it finishes its work first, so
// that no libVLC thread outlives the process's teardown.
struct TeardownThread {
    std::shared_ptr<core::DispatchQueue> queue =
        core::DispatchQueue::makeSerial("org.vornmedia.media.teardown");
    ~TeardownThread() {
        // The queue is serial, so this empty task returns only after every shutdown queued before
        // it has finished. Only then is the flag raised that sends later engines down the direct
        // path.
        queue->sync([] {});
        gone = true;
    }
    // Players released later in the exit (views held by other static objects) stop where they are.
    static inline std::atomic<bool> gone{false};
};

TeardownThread& teardown() {
    static TeardownThread thread;
    return thread;
}

constexpr std::size_t maxPendingTeardowns = 8;

bool inputRuns(libvlc_state_t state) {
    return state == libvlc_Opening || state == libvlc_Buffering || state == libvlc_Playing ||
           state == libvlc_Paused;
}

// Copies one field of each entry into a vector and frees libVLC's list. A null list gives an empty
// vector. The reader must return a copy, as readName() does, because the entries die with the
// list.
template <typename Read> auto describeTracks(libvlc_track_description_t* list, Read read) {
    std::vector<decltype(read(list))> out;
    for (auto* d = list; d; d = d->p_next)
        out.push_back(read(d));
    if (list) libvlc_track_description_list_release(list);
    return out;
}

int readId(libvlc_track_description_t* d) {
    return d->i_id;
}
std::string readName(libvlc_track_description_t* d) {
    return d->psz_name ? d->psz_name : "";
}

} // namespace

// One libVLC player playing one media. libVLC calls its callbacks on its own threads with a raw
// pointer; the engine lives until libVLC's player is released, after which none of them runs.
//
// The engine makes libVLC's media item for itself and is its only user. libVLC 3 counts references
// to a media item without atomic operations, and its own threads take and drop references while
// the media plays, so a media item shared with the main thread (or with a player being stopped
// on the teardown thread) could lose a count and be freed while still in use.
struct VlcMediaPlayer::Engine {
    Engine(libvlc_instance_t* instance, const Source& source, std::shared_ptr<MediaProxy> mediaProxy,
           const std::vector<VlcMediaOptions::PlayerSetting>& settings, std::weak_ptr<VlcMediaPlayer> player,
           std::uint64_t number)
        : proxy(std::move(mediaProxy)), owner(std::move(player)), serial(number) {
        media = libvlc_media_new_location(instance, source.location.c_str());
        if (!media) return;
        for (const auto& option : source.options)
            libvlc_media_add_option(media, option.c_str());
        for (const auto& [type, location] : source.slaves)
            addSlave(type, location);
        vlcPlayer = libvlc_media_player_new(instance);
        if (!vlcPlayer) return;
        libvlc_media_player_set_media(vlcPlayer, media);
        libvlc_video_set_callbacks(vlcPlayer, lock, unlock, display, this);
        libvlc_video_set_format_callbacks(vlcPlayer, format, cleanup);
        // The video output reads these when it starts.
        for (const auto& setting : settings)
            VlcPlayerVariables::set(vlcPlayer, setting.name.c_str(), setting.value);
        libvlc_event_manager_t* events = libvlc_media_player_event_manager(vlcPlayer);
        for (int type : watchedEvents)
            libvlc_event_attach(events, type, onEvent, this);
    }
    ~Engine() { shutdown(); }

    // The slave joins the media and loads with it; the media item's list of slaves has a lock of
    // its own.
    void addSlave(int type, const std::string& location) {
        if (media)
            libvlc_media_slaves_add(media, static_cast<libvlc_media_slave_type_t>(type), 4, location.c_str());
    }

    // Blocks until libVLC's threads for this player are gone.
    void shutdown() {
        if (vlcPlayer) {
            libvlc_media_player_stop(vlcPlayer);
            libvlc_media_player_release(vlcPlayer);
            vlcPlayer = nullptr;
        }
        if (media) libvlc_media_release(media);
        media = nullptr;
        proxy.reset(); // nothing reads through it any more
    }

    static void onEvent(const libvlc_event_t* e, void* data) {
        auto* self = static_cast<Engine*>(data);
        Event event{e->type, 0, 0};
        if (e->type == libvlc_MediaPlayerBuffering) event.cache = e->u.media_player_buffering.new_cache;
        if (e->type == libvlc_MediaPlayerLengthChanged)
            event.length = e->u.media_player_length_changed.new_length;
        // The task copies the owner and the serial and leaves out the engine pointer, since the
        // engine may be destroyed before the main queue gets here.
        core::DispatchQueue::main().async([owner = self->owner, serial = self->serial, event] {
            if (auto player = owner.lock()) player->handle(serial, event);
        });
    }

    static unsigned format(void** opaque, char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                           unsigned* lines) {
        auto* self = static_cast<Engine*>(*opaque);
        // The size is settled before the buffer is allocated, and the same numbers go back to
        // libVLC, which then scales its output to them. Returning 0 refuses the video output.
        auto [w, h] = self->videoSize(*width, *height);
        if (!self->frames->configure(static_cast<int>(w), static_cast<int>(h))) return 0;
        std::memcpy(chroma, "RV32", 4);
        *width = w;
        *height = h;
        // Each RV32 pixel takes four bytes, so a 1280 wide frame has rows of 5120 bytes.
        pitches[0] = w * 4;
        lines[0] = h;
        // One picture buffer is enough, because publish() copies the plane into an image of its
        // own before the next frame is written.
        return 1;
    }

    static void cleanup(void* opaque) {
        auto* self = static_cast<Engine*>(opaque);
        // Clearing does not raise the publish count, so the view is told separately to redraw
        // without the frame.
        self->frames->clear();
        self->frameArrived();
    }

    static void* lock(void* opaque, void** planes) {
        planes[0] = static_cast<Engine*>(opaque)->frames->plane();
        return nullptr;
    }

    static void unlock(void*, void*, void* const*) {}

    static void display(void* opaque, void*) {
        auto* self = static_cast<Engine*>(opaque);
        self->frames->publish();
        self->frameArrived();
    }

    // One redraw at a time waits on the main queue, however fast frames come.
    void frameArrived() {
        // The exchange returns the old value: the first frame finds false and queues a redraw, and
        // later ones find true and leave, until frameReady() clears the flag.
        if (redrawPending.exchange(true)) return;
        core::DispatchQueue::main().async([owner = owner, serial = serial] {
            if (auto player = owner.lock()) player->frameReady(serial);
        });
    }

    // libVLC offers the decoder's padded size; the visible size comes from the media's track list.
    std::pair<unsigned, unsigned> videoSize(unsigned width, unsigned height) const {
        libvlc_media_track_t** tracks = nullptr;
        const unsigned count = media ? libvlc_media_tracks_get(media, &tracks) : 0;
        for (unsigned i = 0; i < count; ++i) {
            const libvlc_media_track_t* t = tracks[i];
            if (t->i_type != libvlc_track_video || !t->video || t->video->i_width == 0 ||
                t->video->i_height == 0)
                continue;
            double w = t->video->i_width;
            // Pixels that are not square are evened out by changing the width: 720x576 with a
            // 16:15 pixel ratio becomes 768x576.
            if (t->video->i_sar_num && t->video->i_sar_den) w = w * t->video->i_sar_num / t->video->i_sar_den;
            width = static_cast<unsigned>(std::clamp(std::round(w), 1.0, 1e6));
            height = t->video->i_height;
            break;
        }
        if (tracks) libvlc_media_tracks_release(tracks, count);
        const std::uint64_t side = std::max(width, height);
        // Both sides shrink by the same factor: 7680x4320 becomes 4096x2304. The products use 64
        // bits because the track's height has no upper limit yet, and the floor of 1 keeps a very
        // thin video from losing a side.
        if (side > VideoFrameBuffer::maxSide) {
            width = static_cast<unsigned>(
                std::max<std::uint64_t>(1, width * std::uint64_t{VideoFrameBuffer::maxSide} / side));
            height = static_cast<unsigned>(
                std::max<std::uint64_t>(1, height * std::uint64_t{VideoFrameBuffer::maxSide} / side));
        }
        return {width, height};
    }

    libvlc_media_t* media = nullptr; // made for the engine, fixed for its life
    std::shared_ptr<MediaProxy> proxy;
    libvlc_media_player_t* vlcPlayer = nullptr;
    const std::shared_ptr<VideoFrameBuffer> frames = std::make_shared<VideoFrameBuffer>();
    // Weak, because the player holds the engine and a strong pointer back would keep both alive.
    const std::weak_ptr<VlcMediaPlayer> owner;
    const std::uint64_t serial;
    std::atomic<bool> redrawPending{false};
};

std::vector<std::string> VlcMediaPlayer::hostOptions(std::vector<std::string> given) {
    given.push_back("--quiet"); // libVLC and the libraries under it print nothing of their own
    given.push_back("--no-xlib");
    given.push_back("--no-video-title-show");
    // With no sound device found, libVLC gets its dummy audio output, which plays nothing.
    if (!hasSoundDevice()) given.push_back("--aout=dummy");
    return given;
}

std::shared_ptr<VlcMediaPlayer> VlcMediaPlayer::make(std::vector<std::string> globalOptions) {
    // Without a libVLC (no plugins, say) the player still works as one whose media all fail.
    return std::make_shared<VlcMediaPlayer>(instanceFor(hostOptions(std::move(globalOptions))));
}

void VlcMediaPlayer::prepare(std::vector<std::string> globalOptions) {
    auto [future, work] = instances().find(hostOptions(std::move(globalOptions)));
    if (work) instances().queue->async([work] { (*work)(); });
}

void VlcMediaPlayer::waitForTeardown() {
    // Returns once the engines queued for teardown before this call have been shut down.
    teardown().queue->sync([] {});
}

VlcMediaPlayer::VlcMediaPlayer(libvlc_instance_t* inst) : instance(inst) {}

VlcMediaPlayer::~VlcMediaPlayer() {
    surfaceView->removeFromSuperview();
    retireEngine();
}

libvlc_media_player_t* VlcMediaPlayer::runningPlayer() {
    if (!instance) return nullptr;
    if (!engine) {
        engine = std::make_shared<Engine>(instance, *source, proxy, translated.playerSettings,
                                          weak_from_this(), ++engineCount);
        surfaceView->setFrames(engine->frames);
        subtitleMargin = 0;
        if (engine->vlcPlayer) libvlc_audio_set_volume(engine->vlcPlayer, audioVolume);
    }
    return engine->vlcPlayer;
}

// Never creates an engine, so queries and settings made before play() start nothing in libVLC.
libvlc_media_player_t* VlcMediaPlayer::currentPlayer() const {
    return engine ? engine->vlcPlayer : nullptr;
}

void VlcMediaPlayer::retireEngine() {
    if (!engine) return;
    if (TeardownThread::gone) {
        engine->shutdown();
    } else {
        // Each libVLC player waiting there holds its threads and buffers; a script that swaps
        // sources faster than they stop waits for them rather than piling them up.
        if (teardown().queue->pendingCount() >= maxPendingTeardowns) teardown().queue->sync([] {});
        teardown().queue->async([retired = std::move(engine)] { retired->shutdown(); });
    }
    engine.reset();
    surfaceView->setFrames(nullptr);
}

void VlcMediaPlayer::frameReady(std::uint64_t engineSerial) {
    if (!engine || engine->serial != engineSerial) return;
    engine->redrawPending.store(false);
    surfaceView->setNeedsDisplay();
    updateSubtitleMargin();
}

void VlcMediaPlayer::setDrawable(const std::shared_ptr<ui::View>& view) {
    if (view && view == drawableView.lock() && surfaceView->superview() == view) return;
    // Letting go always detaches the surface, also when the drawable is already on its way out
    // (its teardown clears it, and our weak link to it has expired by then).
    surfaceView->removeFromSuperview();
    drawableView = view;
    if (!view) return;
    surfaceView->setFrame(view->bounds());
    view->insertSubview(surfaceView, 0);
}

// Leaves shownState alone, so that updateState() can still see a difference and tell the delegate.
// The audio selection flag stays too: it belongs to the media, whose added slaves are still there
// on a replay.
void VlcMediaPlayer::resetState() {
    playRequested = false;
    pauseWhenPlaying = false;
    engineState = PlayerState::Stopped;
    buffering = false;
    sawStream = false;
    inputStarting = false;
}

void VlcMediaPlayer::setMedia(std::shared_ptr<Media> media) {
    retireEngine();
    source.reset();
    currentMedia = std::move(media);
    ++mediaSerial;
    proxy.reset();
    audioSlave.reset();
    translated = {};
    if (currentMedia && instance) {
        translated = VlcMediaOptions::translate(currentMedia->url(), currentMedia->options());
        if (auto location = locationFor(currentMedia->url()))
            source = Source{*location, translated.options, {}};
    }
    selectLastAudioTrack = false;
    resetState();
    updateState();
}

std::optional<std::string> VlcMediaPlayer::locationFor(const core::Url& url) {
    const std::string location = VlcMediaOptions::locationOf(url);
    if (!MediaProxy::handles(location)) return location;
    if (!proxy) proxy = MediaProxy::start(translated.headers);
    if (!proxy) return std::nullopt; // never straight to libVLC's own client
    return proxy->localUrl(location);
}

void VlcMediaPlayer::play() {
    if (!currentMedia) return;
    // A finished input is let go so that playing again starts from the beginning.
    if (auto* p = currentPlayer()) {
        const libvlc_state_t live = libvlc_media_player_get_state(p);
        if (live == libvlc_Ended || live == libvlc_Error) {
            retireEngine();
            resetState();
        }
    }
    auto* p = source ? runningPlayer() : nullptr;
    if (!p || libvlc_media_player_play(p) != 0) {
        // libVLC could not take the media at all: the failure comes as the error state, later, as
        // any other state change does.
        core::DispatchQueue::main().async([weak = weak_from_this(), serial = mediaSerial] {
            auto player = weak.lock();
            if (!player || player->mediaSerial != serial) return;
            player->engineState = PlayerState::Error;
            player->playRequested = false;
            player->updateState();
        });
        return;
    }
    playRequested = true;
    pauseWhenPlaying = false;
}

void VlcMediaPlayer::pause() {
    playRequested = false;
    auto* p = currentPlayer();
    if (!p) return;
    // This can be false simply because the input has not opened yet, which is why the early states
    // are handled apart.
    if (libvlc_media_player_can_pause(p)) {
        libvlc_media_player_set_pause(p, 1);
    } else if (engineState == PlayerState::Opening || engineState == PlayerState::Stopped) {
        // Whether the stream can pause is known only once it plays; libVLC would stop it now.
        pauseWhenPlaying = true;
    } else {
        libvlc_media_player_set_pause(p, 1);
    }
}

// The delegate hears of the stop here, without waiting for the teardown; the retired engine's own
// Stopped event is ignored because of its serial.
void VlcMediaPlayer::stop() {
    retireEngine();
    resetState();
    updateState();
}

std::int64_t VlcMediaPlayer::time() const {
    auto* p = currentPlayer();
    // libVLC answers -1 when it has no time to give, which is reported as 0.
    return p ? std::max<std::int64_t>(libvlc_media_player_get_time(p), 0) : 0;
}

void VlcMediaPlayer::setTime(std::int64_t milliseconds) {
    if (auto* p = currentPlayer()) libvlc_media_player_set_time(p, std::max<std::int64_t>(milliseconds, 0));
}

void VlcMediaPlayer::setVolume(int volume) {
    // Kept so that a new engine, and each Playing event, can apply it again.
    audioVolume = std::clamp(volume, 0, 100);
    if (auto* p = currentPlayer()) libvlc_audio_set_volume(p, audioVolume);
}

std::vector<int> VlcMediaPlayer::audioTrackIds() const {
    auto* p = currentPlayer();
    return p ? describeTracks(libvlc_audio_get_track_description(p), readId) : std::vector<int>{};
}

std::vector<std::string> VlcMediaPlayer::audioTrackNames() const {
    auto* p = currentPlayer();
    return p ? describeTracks(libvlc_audio_get_track_description(p), readName) : std::vector<std::string>{};
}

int VlcMediaPlayer::currentAudioTrack() const {
    auto* p = currentPlayer();
    return p ? libvlc_audio_get_track(p) : -1;
}

void VlcMediaPlayer::setCurrentAudioTrack(int id) {
    if (auto* p = currentPlayer()) libvlc_audio_set_track(p, id);
}

std::vector<int> VlcMediaPlayer::subtitleTrackIds() const {
    auto* p = currentPlayer();
    return p ? describeTracks(libvlc_video_get_spu_description(p), readId) : std::vector<int>{};
}

std::vector<std::string> VlcMediaPlayer::subtitleTrackNames() const {
    auto* p = currentPlayer();
    return p ? describeTracks(libvlc_video_get_spu_description(p), readName) : std::vector<std::string>{};
}

int VlcMediaPlayer::currentSubtitleTrack() const {
    auto* p = currentPlayer();
    return p ? libvlc_video_get_spu(p) : -1;
}

void VlcMediaPlayer::setCurrentSubtitleTrack(int id) {
    if (auto* p = currentPlayer()) libvlc_video_set_spu(p, id);
}

void VlcMediaPlayer::addPlaybackSlave(const core::Url& url, SlaveType type, bool select) {
    if (!source) return;
    const auto vlcType =
        type == SlaveType::Audio ? libvlc_media_slave_type_audio : libvlc_media_slave_type_subtitle;
    const auto location = locationFor(url);
    if (!location) return;
    // Every libVLC player made for the media from now on loads it.
    source->slaves.emplace_back(vlcType, *location);
    auto* p = currentPlayer();
    if (p && inputRuns(libvlc_media_player_get_state(p))) {
        // A running input takes the slave at once and selects it itself.
        libvlc_media_player_add_slave(p, vlcType, location->c_str(), select);
        return;
    }
    // Otherwise the slave loads with the media (a running input takes audio only in the few formats
    // it knows by name), but libVLC then selects nothing: its streams open after the media's own,
    // so once the input has buffered its track is the last one.
    if (engine) engine->addSlave(vlcType, *location);
    if (select && type == SlaveType::Audio) {
        selectLastAudioTrack = true;
        audioSlave = url;
    }
}

void VlcMediaPlayer::setCropGeometry(std::optional<std::string> geometry) {
    crop = std::move(geometry);
    surfaceView->setCropGeometry(crop);
    updateSubtitleMargin();
}

void VlcMediaPlayer::updateSubtitleMargin() {
    auto* p = currentPlayer();
    if (!p) return;
    std::int64_t margin = 0;
    for (const auto& setting : translated.playerSettings)
        if (setting.name == "sub-margin") margin = setting.value;
    // libVLC draws its subtitles into the frame before the crop cuts the frame's bottom away: they
    // are lifted by what is cut, in frame pixels.
    auto frame = engine->frames->latest();
    auto aspect = crop ? VideoSurfaceView::cropAspect(*crop) : std::nullopt;
    if (frame && aspect && frame->pixelWidth() > 0 && frame->pixelHeight() > 0) {
        const double w = frame->pixelWidth(), h = frame->pixelHeight();
        if (w / h < *aspect) margin += static_cast<std::int64_t>(std::ceil((h - w / *aspect) / 2));
    }
    if (margin == subtitleMargin) return;
    subtitleMargin = margin;
    VlcPlayerVariables::setEverywhere(p, "sub-margin", margin);
}

// Each engine has its own buffer, so a caller should ask again and not keep an old one across a
// stop or a media change.
std::shared_ptr<VideoFrameBuffer> VlcMediaPlayer::frames() const {
    return engine ? engine->frames : nullptr;
}

void VlcMediaPlayer::handle(std::uint64_t engineSerial, const Event& event) {
    if (!engine || engine->serial != engineSerial) return; // from a retired libVLC player
    switch (event.type) {
    case libvlc_MediaPlayerOpening:
        engineState = PlayerState::Opening;
        buffering = false;
        // Each opening starts afresh: the end check needs a stream seen in this input, and the
        // audio choice below is made once per input.
        sawStream = false;
        inputStarting = true;
        break;
    case libvlc_MediaPlayerBuffering:
        // At 42 percent the input counts as buffering; at 100 it no longer does.
        buffering = event.cache < 100.0f;
        break;
    case libvlc_MediaPlayerPlaying:
        engineState = PlayerState::Playing;
        libvlc_audio_set_volume(engine->vlcPlayer, audioVolume); // a new audio output starts at its own level
        if (pauseWhenPlaying) {
            // Cleared first so the delayed pause happens once; the Paused state then arrives as an
            // event of its own.
            pauseWhenPlaying = false;
            libvlc_media_player_set_pause(engine->vlcPlayer, 1);
        }
        break;
    case libvlc_MediaPlayerPaused:
        engineState = PlayerState::Paused;
        break;
    case libvlc_MediaPlayerStopped:
        engineState = PlayerState::Stopped;
        buffering = false;
        break;
    case libvlc_MediaPlayerEndReached:
        // libVLC's last-resort demuxer accepts any bytes and ends at once; media that ended without
        // a single stream was no media.
        engineState = sawStream ? PlayerState::Ended : PlayerState::Error;
        buffering = false;
        playRequested = false;
        break;
    case libvlc_MediaPlayerEncounteredError:
        engineState = PlayerState::Error;
        buffering = false;
        playRequested = false;
        break;
    case libvlc_MediaPlayerESAdded:
        sawStream = true;
        break;
    case libvlc_MediaPlayerLengthChanged:
        if (currentMedia) currentMedia->setLength(event.length);
        break;
    default:
        break;
    }
    updateState();
}

bool VlcMediaPlayer::audioSlaveLoaded() const {
    if (!audioSlave) return false;
    // An extra audio stream that could not be read adds no track, and "the last track" would then
    // be one of the media's own.
    const std::string location = VlcMediaOptions::locationOf(*audioSlave);
    if (MediaProxy::handles(location)) return proxy && proxy->reached(location).value_or(false);
    const auto path = core::Url::parse(location) ? core::Url::parse(location)->filePath() : std::nullopt;
    if (!path) return true; // another kind of stream: libVLC's to judge
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec)) return false;
    return std::ifstream(*path, std::ios::binary).good();
}

void VlcMediaPlayer::updateState() {
    PlayerState next = engineState;
    if (buffering && (engineState == PlayerState::Opening || engineState == PlayerState::Playing))
        next = PlayerState::Buffering;
    if (next == shownState) return;
    if (next == PlayerState::Playing && inputStarting) {
        inputStarting = false;
        if (selectLastAudioTrack && audioSlaveLoaded()) {
            const auto ids = audioTrackIds();
            if (ids.size() > 1) setCurrentAudioTrack(ids.back());
        }
    }
    shownState = next;
    if (playerDelegate) playerDelegate->mediaPlayerStateChanged(*this);
}

} // namespace vorn::media

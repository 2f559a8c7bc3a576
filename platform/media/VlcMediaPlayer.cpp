#include "platform/media/VlcMediaPlayer.h"

#include "platform/core/DispatchQueue.h"
#include "platform/media/PlayerDelegate.h"
#include "platform/media/VlcMediaOptions.h"

#include <vlc/vlc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

namespace vorn::media {

struct VlcMediaPlayer::Event {
    int type = 0;
    float cache = 0;
    std::int64_t length = 0;
};

namespace {

constexpr int watchedEvents[] = {
    libvlc_MediaPlayerOpening,          libvlc_MediaPlayerBuffering, libvlc_MediaPlayerPlaying,
    libvlc_MediaPlayerPaused,           libvlc_MediaPlayerStopped,   libvlc_MediaPlayerEndReached,
    libvlc_MediaPlayerEncounteredError, libvlc_MediaPlayerESAdded,   libvlc_MediaPlayerLengthChanged,
};

// libVLC's messages can name request details of a media; none of them reaches a log.
void dropLogMessage(void*, int, const libvlc_log_t*, const char*, va_list) {}

bool hasSoundDevice() {
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) return true;
    std::error_code ec;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        if (std::filesystem::exists(std::filesystem::path(runtime) / "pulse" / "native", ec)) return true;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("pcmC") && name.ends_with("p")) return true; // an ALSA playback device
    }
    return false;
}

// One libVLC instance per set of global options, shared by the players made with it.
std::shared_ptr<libvlc_instance_t> instanceFor(const std::vector<std::string>& options) {
    static std::mutex mutex;
    static std::map<std::vector<std::string>, std::weak_ptr<libvlc_instance_t>> instances;
    std::lock_guard lock(mutex);
    if (auto existing = instances[options].lock()) return existing;
    std::vector<const char*> argv;
    for (const auto& o : options)
        argv.push_back(o.c_str());
    libvlc_instance_t* raw = libvlc_new(static_cast<int>(argv.size()), argv.data());
    if (!raw) return nullptr;
    libvlc_log_set(raw, dropLogMessage, nullptr);
    std::shared_ptr<libvlc_instance_t> instance(raw, [](libvlc_instance_t* i) { libvlc_release(i); });
    instances[options] = instance;
    return instance;
}

// Where retired libVLC players are stopped and released. At exit it finishes its work first, so
// that no libVLC thread outlives the process's teardown.
struct TeardownThread {
    std::shared_ptr<core::DispatchQueue> queue =
        core::DispatchQueue::makeSerial("org.vornmedia.media.teardown");
    ~TeardownThread() {
        queue->sync([] {});
    }
};

TeardownThread& teardown() {
    static TeardownThread thread;
    return thread;
}

bool inputRuns(libvlc_state_t state) {
    return state == libvlc_Opening || state == libvlc_Buffering || state == libvlc_Playing ||
           state == libvlc_Paused;
}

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
struct VlcMediaPlayer::Engine {
    Engine(std::shared_ptr<libvlc_instance_t> inst, libvlc_media_t* item,
           std::weak_ptr<VlcMediaPlayer> player, std::uint64_t number)
        : instance(std::move(inst)), media(item), owner(std::move(player)), serial(number) {
        vlcPlayer = libvlc_media_player_new(instance.get());
        if (!vlcPlayer) return;
        if (media) libvlc_media_player_set_media(vlcPlayer, media);
        libvlc_video_set_callbacks(vlcPlayer, lock, unlock, display, this);
        libvlc_video_set_format_callbacks(vlcPlayer, format, cleanup);
        libvlc_event_manager_t* events = libvlc_media_player_event_manager(vlcPlayer);
        for (int type : watchedEvents)
            libvlc_event_attach(events, type, onEvent, this);
    }
    ~Engine() { shutdown(); }

    // Blocks until libVLC's threads for this player are gone.
    void shutdown() {
        if (vlcPlayer) {
            libvlc_media_player_stop(vlcPlayer);
            libvlc_media_player_release(vlcPlayer);
            vlcPlayer = nullptr;
        }
        if (media) libvlc_media_release(media);
        media = nullptr;
    }

    static void onEvent(const libvlc_event_t* e, void* data) {
        auto* self = static_cast<Engine*>(data);
        Event event{e->type, 0, 0};
        if (e->type == libvlc_MediaPlayerBuffering) event.cache = e->u.media_player_buffering.new_cache;
        if (e->type == libvlc_MediaPlayerLengthChanged)
            event.length = e->u.media_player_length_changed.new_length;
        core::DispatchQueue::main().async([owner = self->owner, serial = self->serial, event] {
            if (auto player = owner.lock()) player->handle(serial, event);
        });
    }

    static unsigned format(void** opaque, char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                           unsigned* lines) {
        auto* self = static_cast<Engine*>(*opaque);
        auto [w, h] = self->videoSize(*width, *height);
        if (!self->frames->configure(static_cast<int>(w), static_cast<int>(h))) return 0;
        std::memcpy(chroma, "RV32", 4);
        *width = w;
        *height = h;
        pitches[0] = w * 4;
        lines[0] = h;
        return 1;
    }

    static void cleanup(void* opaque) { static_cast<Engine*>(opaque)->frames->clear(); }

    static void* lock(void* opaque, void** planes) {
        planes[0] = static_cast<Engine*>(opaque)->frames->plane();
        return nullptr;
    }

    static void unlock(void*, void*, void* const*) {}

    static void display(void* opaque, void*) { static_cast<Engine*>(opaque)->frames->publish(); }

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
            if (t->video->i_sar_num && t->video->i_sar_den) w = w * t->video->i_sar_num / t->video->i_sar_den;
            width = static_cast<unsigned>(std::clamp(std::round(w), 1.0, 1e6));
            height = t->video->i_height;
            break;
        }
        if (tracks) libvlc_media_tracks_release(tracks, count);
        const std::uint64_t side = std::max(width, height);
        if (side > VideoFrameBuffer::maxSide) {
            width = static_cast<unsigned>(
                std::max<std::uint64_t>(1, width * std::uint64_t{VideoFrameBuffer::maxSide} / side));
            height = static_cast<unsigned>(
                std::max<std::uint64_t>(1, height * std::uint64_t{VideoFrameBuffer::maxSide} / side));
        }
        return {width, height};
    }

    const std::shared_ptr<libvlc_instance_t> instance;
    libvlc_media_t* media = nullptr; // fixed for the engine's life
    libvlc_media_player_t* vlcPlayer = nullptr;
    const std::shared_ptr<VideoFrameBuffer> frames = std::make_shared<VideoFrameBuffer>();
    const std::weak_ptr<VlcMediaPlayer> owner;
    const std::uint64_t serial;
};

std::vector<std::string> VlcMediaPlayer::hostOptions(std::vector<std::string> given) {
    given.push_back("--quiet"); // libVLC and the libraries under it print nothing of their own
    given.push_back("--no-xlib");
    given.push_back("--no-video-title-show");
    if (!hasSoundDevice()) given.push_back("--aout=dummy");
    return given;
}

std::shared_ptr<VlcMediaPlayer> VlcMediaPlayer::make(std::vector<std::string> globalOptions) {
    auto instance = instanceFor(hostOptions(std::move(globalOptions)));
    if (!instance) return nullptr;
    auto player = std::make_shared<VlcMediaPlayer>(std::move(instance));
    player->replaceEngine(false);
    if (!player->engine || !player->engine->vlcPlayer) return nullptr;
    return player;
}

void VlcMediaPlayer::waitForTeardown() {
    teardown().queue->sync([] {});
}

VlcMediaPlayer::VlcMediaPlayer(std::shared_ptr<libvlc_instance_t> inst) : instance(std::move(inst)) {}

VlcMediaPlayer::~VlcMediaPlayer() {
    if (engine) teardown().queue->async([retired = std::move(engine)] { retired->shutdown(); });
}

void VlcMediaPlayer::replaceEngine(bool withMedia) {
    libvlc_media_t* item = nullptr;
    if (withMedia && currentMedia) {
        if (engine && engine->media) {
            item = engine->media;
            libvlc_media_retain(item);
        } else {
            const VlcMediaOptions translated =
                VlcMediaOptions::translate(currentMedia->url(), currentMedia->options());
            item = libvlc_media_new_location(instance.get(), translated.location.c_str());
            if (item)
                for (const auto& option : translated.options)
                    libvlc_media_add_option(item, option.c_str());
        }
    }
    const std::uint64_t serial = engine ? engine->serial + 1 : 1;
    if (engine) teardown().queue->async([retired = std::move(engine)] { retired->shutdown(); });
    engine = std::make_shared<Engine>(instance, item, weak_from_this(), serial);
}

void VlcMediaPlayer::resetState() {
    playRequested = false;
    pauseWhenPlaying = false;
    engineState = PlayerState::Stopped;
    buffering = false;
    sawStream = false;
    inputStarting = false;
}

void VlcMediaPlayer::setMedia(std::shared_ptr<Media> media) {
    currentMedia = std::move(media);
    if (engine) engine->media = nullptr; // a new media item is made below, not the old one reused
    replaceEngine(true);
    selectLastAudioTrack = false;
    resetState();
    updateState();
}

void VlcMediaPlayer::play() {
    if (!currentMedia || !engine->vlcPlayer) return;
    // A finished input is let go so that playing again starts from the beginning.
    const libvlc_state_t live = libvlc_media_player_get_state(engine->vlcPlayer);
    if (live == libvlc_Ended || live == libvlc_Error) {
        replaceEngine(true);
        resetState();
    }
    playRequested = true;
    pauseWhenPlaying = false;
    libvlc_media_player_play(engine->vlcPlayer);
}

void VlcMediaPlayer::pause() {
    playRequested = false;
    if (!engine->vlcPlayer) return;
    if (libvlc_media_player_can_pause(engine->vlcPlayer)) {
        libvlc_media_player_set_pause(engine->vlcPlayer, 1);
    } else if (engineState == PlayerState::Opening || engineState == PlayerState::Stopped) {
        // Whether the stream can pause is known only once it plays; libVLC would stop it now.
        pauseWhenPlaying = true;
    } else {
        libvlc_media_player_set_pause(engine->vlcPlayer, 1);
    }
}

void VlcMediaPlayer::stop() {
    replaceEngine(true);
    resetState();
    updateState();
}

std::int64_t VlcMediaPlayer::time() const {
    if (!engine->vlcPlayer) return 0;
    return std::max<std::int64_t>(libvlc_media_player_get_time(engine->vlcPlayer), 0);
}

void VlcMediaPlayer::setTime(std::int64_t milliseconds) {
    if (engine->vlcPlayer)
        libvlc_media_player_set_time(engine->vlcPlayer, std::max<std::int64_t>(milliseconds, 0));
}

void VlcMediaPlayer::setVolume(int volume) {
    audioVolume = std::clamp(volume, 0, 100);
    if (engine->vlcPlayer) libvlc_audio_set_volume(engine->vlcPlayer, audioVolume);
}

std::vector<int> VlcMediaPlayer::audioTrackIds() const {
    if (!engine->vlcPlayer) return {};
    return describeTracks(libvlc_audio_get_track_description(engine->vlcPlayer), readId);
}

std::vector<std::string> VlcMediaPlayer::audioTrackNames() const {
    if (!engine->vlcPlayer) return {};
    return describeTracks(libvlc_audio_get_track_description(engine->vlcPlayer), readName);
}

int VlcMediaPlayer::currentAudioTrack() const {
    return engine->vlcPlayer ? libvlc_audio_get_track(engine->vlcPlayer) : -1;
}

void VlcMediaPlayer::setCurrentAudioTrack(int id) {
    if (engine->vlcPlayer) libvlc_audio_set_track(engine->vlcPlayer, id);
}

std::vector<int> VlcMediaPlayer::subtitleTrackIds() const {
    if (!engine->vlcPlayer) return {};
    return describeTracks(libvlc_video_get_spu_description(engine->vlcPlayer), readId);
}

std::vector<std::string> VlcMediaPlayer::subtitleTrackNames() const {
    if (!engine->vlcPlayer) return {};
    return describeTracks(libvlc_video_get_spu_description(engine->vlcPlayer), readName);
}

int VlcMediaPlayer::currentSubtitleTrack() const {
    return engine->vlcPlayer ? libvlc_video_get_spu(engine->vlcPlayer) : -1;
}

void VlcMediaPlayer::setCurrentSubtitleTrack(int id) {
    if (engine->vlcPlayer) libvlc_video_set_spu(engine->vlcPlayer, id);
}

void VlcMediaPlayer::addPlaybackSlave(const core::Url& url, SlaveType type, bool select) {
    if (!currentMedia || !engine->vlcPlayer) return;
    const auto vlcType =
        type == SlaveType::Audio ? libvlc_media_slave_type_audio : libvlc_media_slave_type_subtitle;
    // A running input takes the slave at once and selects it itself. Before that the slave joins
    // the media and loads with it (some demuxers cannot join a running input), but libVLC then
    // selects nothing: its streams open after the media's own, so once the input has buffered its
    // track is the last one.
    if (!inputRuns(libvlc_media_player_get_state(engine->vlcPlayer)) && select && type == SlaveType::Audio)
        selectLastAudioTrack = true;
    libvlc_media_player_add_slave(engine->vlcPlayer, vlcType, url.absoluteString().c_str(), select);
}

void VlcMediaPlayer::setCropGeometry(std::optional<std::string> geometry) {
    crop = std::move(geometry);
}

std::shared_ptr<VideoFrameBuffer> VlcMediaPlayer::frames() const {
    return engine->frames;
}

void VlcMediaPlayer::handle(std::uint64_t engineSerial, const Event& event) {
    if (!engine || engine->serial != engineSerial) return; // from a retired libVLC player
    switch (event.type) {
    case libvlc_MediaPlayerOpening:
        engineState = PlayerState::Opening;
        buffering = false;
        sawStream = false;
        inputStarting = true;
        break;
    case libvlc_MediaPlayerBuffering:
        buffering = event.cache < 100.0f;
        break;
    case libvlc_MediaPlayerPlaying:
        engineState = PlayerState::Playing;
        libvlc_audio_set_volume(engine->vlcPlayer, audioVolume); // a new audio output starts at its own level
        if (pauseWhenPlaying) {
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

void VlcMediaPlayer::updateState() {
    PlayerState next = engineState;
    if (buffering && (engineState == PlayerState::Opening || engineState == PlayerState::Playing))
        next = PlayerState::Buffering;
    if (next == shownState) return;
    if (next == PlayerState::Playing && inputStarting) {
        inputStarting = false;
        if (selectLastAudioTrack) {
            const auto ids = audioTrackIds();
            if (ids.size() > 1) setCurrentAudioTrack(ids.back());
        }
    }
    shownState = next;
    if (playerDelegate) playerDelegate->mediaPlayerStateChanged(*this);
}

} // namespace vorn::media

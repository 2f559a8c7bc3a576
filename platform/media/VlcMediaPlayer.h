#pragma once

#include "platform/media/MediaPlayer.h"
#include "platform/media/MediaProxy.h"
#include "platform/media/VideoFrameBuffer.h"
#include "platform/media/VideoSurfaceView.h"
#include "platform/media/VlcMediaOptions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct libvlc_instance_t;
struct libvlc_media_player_t;

namespace vorn::media {

// The media player over libVLC 3. libVLC decodes on threads of its own; its events are handed to
// the main queue and become state changes there, and its video goes through the video callbacks
// into a frame buffer instead of a window of its own.
//
// Video reaches the drawable through a surface view that the player lays under the drawable's
// other subviews, over its whole bounds.
//
// Every http(s) stream of a media (and of its playback slaves) is read through a media proxy of
// its own, made with the media and released with it, which carries the media's request headers.
//
// libVLC instances, one per set of global options, are kept for the process once made: making one
// takes well over 100 ms. `prepare` makes one ahead of need on a thread of its own.
//
// Each media plays in a libVLC player of its own. Stopping libVLC's player waits for its decoders,
// and a subtitle decoder that started before the video can hold that up for seconds, so a player
// that is done with is stopped and released on a teardown thread, never on the main thread.
class VlcMediaPlayer final : public MediaPlayer, public std::enable_shared_from_this<VlcMediaPlayer> {
public:
    // A player whose libVLC runs with the given global option strings plus what this host needs;
    // when libVLC cannot start, every media it is given ends in the error state.
    static std::shared_ptr<VlcMediaPlayer> make(std::vector<std::string> globalOptions);
    // The given options followed by those a headless Linux host needs: quiet, no window of libVLC's
    // own, and a dummy audio output when there is no sound device.
    static std::vector<std::string> hostOptions(std::vector<std::string> given);

    ~VlcMediaPlayer() override;
    VlcMediaPlayer(const VlcMediaPlayer&) = delete;
    VlcMediaPlayer& operator=(const VlcMediaPlayer&) = delete;

    void setDelegate(PlayerDelegate* delegate) override { playerDelegate = delegate; }
    PlayerDelegate* delegate() const override { return playerDelegate; }

    void setDrawable(const std::shared_ptr<ui::View>& view) override;
    std::shared_ptr<ui::View> drawable() const override { return drawableView.lock(); }

    std::shared_ptr<Media> media() const override { return currentMedia; }
    void setMedia(std::shared_ptr<Media> media) override;

    void play() override;
    void pause() override;
    void stop() override;
    bool isPlaying() const override { return playRequested; }
    PlayerState state() const override { return shownState; }

    std::int64_t time() const override;
    void setTime(std::int64_t milliseconds) override;

    bool hasAudio() const override { return true; }
    int volume() const override { return audioVolume; }
    void setVolume(int volume) override;

    std::vector<int> audioTrackIds() const override;
    std::vector<std::string> audioTrackNames() const override;
    int currentAudioTrack() const override;
    void setCurrentAudioTrack(int id) override;
    std::vector<int> subtitleTrackIds() const override;
    std::vector<std::string> subtitleTrackNames() const override;
    int currentSubtitleTrack() const override;
    void setCurrentSubtitleTrack(int id) override;

    void addPlaybackSlave(const core::Url& url, SlaveType type, bool select) override;

    std::optional<std::string> cropGeometry() const override { return crop; }
    void setCropGeometry(std::optional<std::string> geometry) override;

    // The decoded video of the current media (none before it plays), and the view that shows it in
    // the drawable.
    std::shared_ptr<VideoFrameBuffer> frames() const;
    const std::shared_ptr<VideoSurfaceView>& surface() const { return surfaceView; }

    // Waits until every libVLC player handed to the teardown thread is released.
    static void waitForTeardown();
    // Starts making the libVLC instance for these global options (as given to make) in the
    // background, unless it is made or being made.
    static void prepare(std::vector<std::string> globalOptions);

    struct Engine;
    struct Event;
    explicit VlcMediaPlayer(libvlc_instance_t* instance);

private:
    friend struct Engine;
    // The libVLC player of the current media, made when first needed.
    libvlc_media_player_t* runningPlayer();
    // The current libVLC player, if one was made.
    libvlc_media_player_t* currentPlayer() const;
    // Hands the current libVLC player to the teardown thread.
    void retireEngine();
    void handle(std::uint64_t engineSerial, const Event& event);
    void frameReady(std::uint64_t engineSerial);
    void resetState();
    void updateState();
    // The location libVLC opens for a media or slave URL: through the proxy for http(s), made
    // when first needed; none when the proxy cannot run.
    std::optional<std::string> locationFor(const core::Url& url);
    // Whether the selected audio slave was read; only then is its track made the current one.
    bool audioSlaveLoaded() const;
    // The subtitle margin that keeps libVLC's subtitles inside the part of the frame that shows.
    void updateSubtitleMargin();

    // What libVLC is given for the current media; none when it cannot be played.
    struct Source {
        std::string location;
        std::vector<std::string> options;
        std::vector<std::pair<int, std::string>> slaves; // libVLC's slave type and location
    };

    libvlc_instance_t* instance = nullptr; // kept for the process
    std::optional<Source> source;
    VlcMediaOptions translated; // of the current media
    std::shared_ptr<MediaProxy> proxy;
    std::optional<core::Url> audioSlave; // the selected audio slave of the current media
    std::shared_ptr<Engine> engine;
    std::uint64_t engineCount = 0;
    std::uint64_t mediaSerial = 0;
    PlayerDelegate* playerDelegate = nullptr;
    std::weak_ptr<ui::View> drawableView;
    std::shared_ptr<VideoSurfaceView> surfaceView = VideoSurfaceView::make();
    std::shared_ptr<Media> currentMedia;
    std::optional<std::string> crop;
    int audioVolume = 100;
    std::int64_t subtitleMargin = 0; // as last set on the engine

    // Main-thread state built from libVLC's events.
    PlayerState engineState = PlayerState::Stopped;
    bool buffering = false;
    bool sawStream = false;
    bool inputStarting = false;
    PlayerState shownState = PlayerState::Stopped;
    bool playRequested = false;
    bool pauseWhenPlaying = false;
    bool selectLastAudioTrack = false;
};

} // namespace vorn::media

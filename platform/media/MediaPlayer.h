#pragma once

#include "platform/core/Url.h"
#include "platform/media/Media.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn::ui {
class View;
}

namespace vorn::media {

class PlayerDelegate;

enum class PlayerState { Stopped, Opening, Buffering, Playing, Paused, Ended, Error };

// Extra streams played beside the media; the numbers are the ones libVLC uses.
enum class SlaveType { Subtitle = 0, Audio = 1 };

const char* stateName(PlayerState state);

// A player of one media item at a time. Everything here is called on the main thread, and the
// delegate hears of state changes there: the buffering percentages of a stream become one
// Buffering state when buffering starts and a Playing state when it ends.
class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;

    // Not owned: whoever sets a delegate clears it before the delegate goes away.
    virtual void setDelegate(PlayerDelegate* delegate) = 0;
    virtual PlayerDelegate* delegate() const = 0;

    // The view the video shows in (held weakly), or none.
    virtual void setDrawable(const std::shared_ptr<ui::View>& view) = 0;
    virtual std::shared_ptr<ui::View> drawable() const = 0;

    virtual std::shared_ptr<Media> media() const = 0;
    // Replaces (and stops) the current media.
    virtual void setMedia(std::shared_ptr<Media> media) = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // Playback was asked for and has not been paused, stopped, ended or failed since (true while
    // the media still opens or buffers).
    virtual bool isPlaying() const = 0;
    virtual PlayerState state() const = 0;

    // Position in milliseconds (0 when nothing plays); setting it seeks.
    virtual std::int64_t time() const = 0;
    virtual void setTime(std::int64_t milliseconds) = 0;

    // The audio output and its volume, 0 to 100.
    virtual bool hasAudio() const = 0;
    virtual int volume() const = 0;
    virtual void setVolume(int volume) = 0;

    // Track ids and names, index-aligned; -1 stands for "no track".
    virtual std::vector<int> audioTrackIds() const = 0;
    virtual std::vector<std::string> audioTrackNames() const = 0;
    virtual int currentAudioTrack() const = 0;
    virtual void setCurrentAudioTrack(int id) = 0;
    virtual std::vector<int> subtitleTrackIds() const = 0;
    virtual std::vector<std::string> subtitleTrackNames() const = 0;
    virtual int currentSubtitleTrack() const = 0;
    virtual void setCurrentSubtitleTrack(int id) = 0;

    // Plays the stream at `url` beside the media; `select` makes it the current track once loaded.
    virtual void addPlaybackSlave(const core::Url& url, SlaveType type, bool select) = 0;

    // "W:H": the video is cut to that aspect ratio around its centre; none shows it whole.
    virtual std::optional<std::string> cropGeometry() const = 0;
    virtual void setCropGeometry(std::optional<std::string> geometry) = 0;
};

} // namespace vorn::media

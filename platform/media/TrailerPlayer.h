#pragma once

#include "platform/media/MediaTime.h"
#include "platform/media/PlayerDelegate.h"
#include "platform/media/PlayerItem.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace vorn::core {
class Timer;
}

namespace vorn::media {

class VideoFrameBuffer;
class VlcMediaPlayer;

// Plays one item through the libVLC media player, for views that only need play, pause, volume
// and time: the item's status follows the player's states, its end is posted as the item's
// end-of-playback notification, and periodic time observers run on the main run loop. Main thread only.
class TrailerPlayer final : public PlayerDelegate, public std::enable_shared_from_this<TrailerPlayer> {
public:
    // Items play from http, https and file URLs. An item of any other URL, or one whose libVLC
    // cannot start, fails on the next turn.
    static std::shared_ptr<TrailerPlayer> make(std::shared_ptr<PlayerItem> item);
    explicit TrailerPlayer(std::shared_ptr<PlayerItem> item);
    ~TrailerPlayer() override;
    TrailerPlayer(const TrailerPlayer&) = delete;
    TrailerPlayer& operator=(const TrailerPlayer&) = delete;

    const std::shared_ptr<PlayerItem>& currentItem() const { return item; }

    void play();
    void pause();
    // Playback was asked for and has not been paused, ended or failed since.
    bool isPlaying() const;

    // 0 (silent) to 1 (full); other values are held to that range, and not-a-number counts as 0.
    float volume() const { return level; }
    void setVolume(float volume);

    // The position in the item; its duration once it has played to its end.
    MediaTime currentTime() const;

    // Calls the observer on the main thread every interval of run-loop time while the player plays,
    // with the current time. An interval that is not a positive time gives a token that never fires.
    using TimeObserverToken = std::uint64_t;
    TimeObserverToken addPeriodicTimeObserver(MediaTime interval, std::function<void(MediaTime)> observer);
    void removeTimeObserver(TimeObserverToken token);

    // The decoded video of the item; none when libVLC did not start.
    std::shared_ptr<VideoFrameBuffer> frames() const;

    void mediaPlayerStateChanged(MediaPlayer& player) override;

private:
    std::shared_ptr<PlayerItem> item;
    std::shared_ptr<VlcMediaPlayer> engine;
    float level = 1;
    bool ended = false;
    std::map<TimeObserverToken, std::shared_ptr<core::Timer>> timeObservers;
    TimeObserverToken nextToken = 1;
};

} // namespace vorn::media

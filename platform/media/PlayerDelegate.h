#pragma once

namespace vorn::media {

class MediaPlayer;

// Told about a media player's state changes, always on the main thread.
class PlayerDelegate {
public:
    virtual ~PlayerDelegate() = default;
    // The player's state() changed; read the new state from the player.
    virtual void mediaPlayerStateChanged(MediaPlayer& player) = 0;
};

} // namespace vorn::media

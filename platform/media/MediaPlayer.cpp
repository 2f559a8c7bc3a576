/*
 * Maps each player state to a fixed lowercase string with static lifetime, so callers never free
 * it.
 */
#include "platform/media/MediaPlayer.h"

namespace vorn::media {

const char* stateName(PlayerState state) {
    switch (state) {
    case PlayerState::Stopped:
        return "stopped";
    case PlayerState::Opening:
        return "opening";
    case PlayerState::Buffering:
        return "buffering";
    case PlayerState::Playing:
        return "playing";
    case PlayerState::Paused:
        return "paused";
    case PlayerState::Ended:
        return "ended";
    case PlayerState::Error:
        return "error";
    }
    // Reached only by a value outside the enumerators, such as a bad cast.
    return "unknown";
}

} // namespace vorn::media

#pragma once

#include <cstdint>

struct libvlc_media_player_t;

namespace vorn::media {

// Integer settings of one libVLC player and of the video outputs it made. libVLC 3's video output
// (and the subtitle renderer in it) takes its settings from the player that made it, not from the
// media: a per-media ":sub-margin=30" changes nothing on screen. libVLC's core offers its modules
// the functions that set such a variable on an object; they are looked up at run time, and where
// they are missing nothing changes.
class VlcPlayerVariables {
public:
    // For video outputs made from now on.
    static bool set(libvlc_media_player_t* player, const char* name, std::int64_t value);
    // Also for the player's running video outputs, at once.
    static bool setEverywhere(libvlc_media_player_t* player, const char* name, std::int64_t value);
};

} // namespace vorn::media

#pragma once

#include <cstdint>

// The subtitle renderer: a flat interface over one process-wide libass library, renderer and track.
// Every call holds one process-wide mutex, so any thread may call; there is one track and one frame
// size per process, shared by every caller. Results are 1 (done) or 0; failures go to the system log.
namespace vorn {
extern "C" {

// Creates the library and the renderer when they are missing (choosing the default font only then),
// and in every case sets the frame size in pixels. `font_path` may be empty or null.
void ass_bridge_init(int32_t width, int32_t height, const char* font_path);

// Replaces the track with the subtitle file at `path`; 1 when it was loaded. Any failure leaves no track.
int32_t ass_bridge_load_file(const char* path);

// Clears `height` rows of `width` pixels (rows `stride` pixels apart) and draws the subtitles at
// `time_ms` as premultiplied ARGB words. 1 when libass produced images for that time, else 0.
int32_t ass_bridge_render_frame(int64_t time_ms, uint32_t* pixels, int32_t width, int32_t height,
                                int32_t stride);

// Follows a new frame size in pixels once the renderer exists.
void ass_bridge_update_size(int32_t width, int32_t height);

// Gives the library a fonts directory. Its fonts come in when the font selection is rebuilt, which this
// call does only when a default font is set (and a new renderer does too).
void ass_bridge_set_fonts_dir(const char* dir);

// Frees the track, the renderer and the library; harmless when nothing exists.
void ass_bridge_destroy(void);

} // extern "C"
} // namespace vorn

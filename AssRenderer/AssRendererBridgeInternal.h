#pragma once

// Seams of the subtitle renderer for tests and benchmarks; the program itself uses AssRendererBridge.h.

#include <ass/ass.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorn::ass_bridge_internal {

// The font files tried after the caller's path when the renderer is created, in order.
std::vector<std::string> defaultFontCandidates();
// Replaces those candidates until resetFontCandidates().
void setFontCandidates(std::vector<std::string> candidates);
void resetFontCandidates();

struct Margins {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    bool operator==(const Margins&) const = default;
};

// What the bridge holds and last handed to libass (read under the bridge's mutex).
struct Snapshot {
    bool hasLibrary = false;
    bool hasRenderer = false;
    bool hasTrack = false;
    std::string defaultFontPath;
    int32_t width = 0;
    int32_t height = 0;
    int storageWidth = 0; // last storage size set for a loaded track
    int storageHeight = 0;
    Margins margins; // last margins set
};
Snapshot snapshot();

// Part of an image to draw: `rows` rows of `width` coverage bytes (rows `coverageStride` bytes apart)
// onto as many words (rows `outStride` words apart), in the image's libass colour (RGB, transparency).
struct CompositeBlock {
    const unsigned char* coverage;
    int64_t coverageStride;
    uint32_t* out;
    int64_t outStride;
    int64_t width, rows;
    uint32_t color;
};

// One way of drawing a block: each coverage becomes a premultiplied word, written where it is not 0.
struct CompositeKernel {
    const char* name;
    void (*draw)(const CompositeBlock& block);
};
// The kernels this machine runs, the plain one first; frames are drawn with the last.
std::span<const CompositeKernel> compositeKernels();

// Draws an image list into the buffer the way a rendered frame is drawn (no clearing, no lock).
void compositeImages(const ASS_Image* images, uint32_t* pixels, int32_t width, int32_t height, int32_t stride,
                     const CompositeKernel* kernel = nullptr);
// Clears the buffer's rows and draws the image list (which may be empty) into them.
void drawFrame(const ASS_Image* images, uint32_t* pixels, int32_t width, int32_t height, int32_t stride,
               const CompositeKernel* kernel = nullptr);

} // namespace vorn::ass_bridge_internal

/*
 * Checks the libass bridge at two levels. The public calls go through init, load and render, with
 * an internal snapshot to inspect the state they share; the compositing functions are fed
 * hand-made or real libass image lists directly. The bridge keeps one state for the whole process,
 * so the fixture destroys it before and after a test, and a test must call init before a load can
 * succeed. Compositing results are compared with a plain scalar formula written here, so the
 * kernels have a reference that does not depend on their own code. The last parts cover calls made
 * during process exit and calls from several threads.
 */
#include "AssRenderer/AssRendererBridge.h"
#include "AssRenderer/AssRendererBridgeInternal.h"

#include "platform/core/Log.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vorn;
namespace internal = vorn::ass_bridge_internal;

namespace {

// Pixel checks need real glyphs, so these paths must exist on the machine that runs the tests. The
// second face lets a test see which of two fonts was picked.
const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kSerifFont = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

std::string ass(const std::string& name) {
    return test::fixturePath("ass/" + name);
}

// A frame buffer with its own size and stride.
struct Frame {
    // The stride counts pixels, not bytes. It is declared before pixels because members are
    // initialised in declaration order and the buffer size is computed from it. A stride argument
    // of 0 means tightly packed rows.
    int32_t width, height, stride;
    std::vector<uint32_t> pixels;
    Frame(int32_t w, int32_t h, int32_t s = 0, uint32_t fill = 0)
        : width(w), height(h), stride(s ? s : w), pixels(std::size_t(stride) * h, fill) {}
    // Has no bounds check. An x from width up to stride - 1 reads the padding columns, which some
    // tests do on purpose.
    uint32_t at(int x, int y) const { return pixels[std::size_t(y) * stride + x]; }
    int32_t render(int64_t timeMs) {
        return ass_bridge_render_frame(timeMs, pixels.data(), width, height, stride);
    }
    // Looks at the visible columns only, so leftover values in the padding do not count.
    int countNonZero() const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                n += at(x, y) != 0;
        return n;
    }
};

// The bridge state outlives a single test, so it is torn down on both sides: before, in case
// something earlier left it initialised, and after, so that nothing leaks into the next test. The
// font candidates are restored too, since some tests replace them.
class AssBridge : public testing::Test {
protected:
    void SetUp() override {
        ass_bridge_destroy();
        core::log::setEchoToStandardError(false);
    }
    void TearDown() override {
        ass_bridge_destroy();
        internal::resetFontCandidates();
        core::log::setEchoToStandardError(true);
    }
};

// ---- Margins ------------------------------------------------------------------------------------

struct MarginCase {
    const char* label;
    const char* file;
    int32_t width, height;
    int storageWidth, storageHeight;
    // The first pair is the rows above and below the script area, the second pair the columns at
    // its sides. An odd remainder is halved downwards: 875 spare rows give 437 twice, which leaves
    // 406 rows for the script.
    internal::Margins margins;
};

class AssBridgeMargins : public AssBridge, public testing::WithParamInterface<MarginCase> {};

TEST_P(AssBridgeMargins, KeepTheScriptAspectCentred) {
    const auto& c = GetParam();
    // Once through init before the load, once through a later size update.
    ass_bridge_init(c.width, c.height, kFont.c_str());
    ASSERT_EQ(ass_bridge_load_file(ass(c.file).c_str()), 1);
    auto s = internal::snapshot();
    EXPECT_EQ(s.storageWidth, c.storageWidth);
    EXPECT_EQ(s.storageHeight, c.storageHeight);
    EXPECT_EQ(s.margins, c.margins);

    // Goes through another size first, so the second call has to compute the margins again instead
    // of finding those of the load still in place.
    ass_bridge_update_size(c.width + 10, c.height + 10);
    ass_bridge_update_size(c.width, c.height);
    EXPECT_EQ(internal::snapshot().margins, c.margins);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AssBridgeMargins,
    testing::Values(
        // 384x288 defaults on a wide frame: 1920 - trunc(4/3 * 1080) = 480, halved.
        MarginCase{"DefaultScriptOnWideFrame", "noplayres.ass", 1920, 1080, 384, 288, {0, 0, 240, 240}},
        // A missing height follows from the width at 4:3, as libass derives it.
        MarginCase{"WidthOnlyScript", "onlyplayresx.ass", 1920, 1080, 640, 480, {0, 0, 240, 240}},
        // A wide script on a tall frame: 1280 - trunc(720 / (16/9)) = 875, halved.
        MarginCase{"WideScriptOnTallFrame", "boxes.ass", 720, 1280, 1920, 1080, {437, 437, 0, 0}},
        MarginCase{"SameAspect", "boxes.ass", 1280, 720, 1920, 1080, {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(AssBridge, MarginsPlaceTheScriptAreaInTheFrame) {
    // Both scripts cover their whole area with a box: 4:3, so the 1440 columns between 240-pixel margins.
    for (const char* file : {"noplayres.ass", "onlyplayresx.ass"}) {
        SCOPED_TRACE(file);
        ass_bridge_init(1920, 1080, kFont.c_str());
        ASSERT_EQ(ass_bridge_load_file(ass(file).c_str()), 1);
        Frame frame(1920, 1080);
        ASSERT_EQ(frame.render(5000), 1);
        // The script area starts at column 240 and is 1440 wide, so 1679 is its last column and
        // 1680 the first of the right margin. Checking both neighbours of an edge catches a shift
        // by one pixel.
        EXPECT_EQ(frame.at(239, 540), 0u);
        EXPECT_EQ(frame.at(240, 540), 0xFFFFFFFFu);
        EXPECT_EQ(frame.at(1679, 540), 0xFFFFFFFFu);
        EXPECT_EQ(frame.at(1680, 540), 0u);
        EXPECT_EQ(frame.at(960, 0), 0xFFFFFFFFu);
        EXPECT_EQ(frame.at(960, 1079), 0xFFFFFFFFu);
    }
}

// ---- Rendering through libass -------------------------------------------------------------------

TEST_F(AssBridge, RendersEventColoursAsPremultipliedWords) {
    ass_bridge_init(960, 540, kFont.c_str());
    ASSERT_EQ(ass_bridge_load_file(ass("boxes.ass").c_str()), 1);
    Frame frame(960, 540);
    // The words are ARGB with the colours already multiplied by alpha. White at alpha 127 is
    // therefore 0x7F7F7F7F and not 0x7FFFFFFF.
    struct {
        int64_t time;
        uint32_t inside;
    } cases[] = {{500, 0xFFFFFFFF}, {1500, 0xFFFF0000}, {2500, 0x7F7F7F7F}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        ASSERT_EQ(frame.render(c.time), 1);
        // The 200x100 box at (100,100) of the 1920x1080 script lies at (50,50)-(150,100) here.
        EXPECT_EQ(frame.at(51, 51), c.inside);
        EXPECT_EQ(frame.at(100, 75), c.inside);
        EXPECT_EQ(frame.at(148, 98), c.inside);
        EXPECT_EQ(frame.at(40, 75), 0u);
        EXPECT_EQ(frame.at(160, 75), 0u);
        // The box covers columns 50 to 149 and rows 50 to 99. Its outermost pixels may be
        // anti-aliased, so at least 98x48 and at most 100x50 pixels must hold the exact colour,
        // and one pixel of spill is allowed on each side.
        int inside = 0, outside = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                inside += frame.at(x, y) == c.inside;
                outside += frame.at(x, y) != 0 && (x < 49 || x > 150 || y < 49 || y > 100);
            }
        EXPECT_GE(inside, 98 * 48);
        EXPECT_LE(inside, 100 * 50);
        EXPECT_EQ(outside, 0); // only the anti-aliased rim around the box
    }
}

TEST_F(AssBridge, TimeBetweenEventsClearsTheFrameAndGivesZero) {
    ass_bridge_init(96, 54, kFont.c_str());
    ASSERT_EQ(ass_bridge_load_file(ass("boxes.ass").c_str()), 1);
    Frame frame(96, 54);
    // Fills the whole frame first, so that the empty render that follows has something to clear.
    ASSERT_EQ(frame.render(4500), 1);
    EXPECT_EQ(frame.countNonZero(), 96 * 54);
    EXPECT_EQ(frame.render(3500), 0);
    EXPECT_EQ(frame.countNonZero(), 0);
    // Goes back to a time already drawn. The render in between emptied the buffer, so the image
    // must be written again even though the script and the time are the same as before.
    EXPECT_EQ(frame.render(4500), 1);
    EXPECT_EQ(frame.countNonZero(), 96 * 54);
}

TEST_F(AssBridge, RendersStyledTextWithOutlineAndFill) {
    ass_bridge_init(1280, 720, kFont.c_str());
    ASSERT_EQ(ass_bridge_load_file(ass("styled.ass").c_str()), 1);
    Frame frame(1280, 720);
    ASSERT_EQ(frame.render(5000), 1);
    int fill = 0, outline = 0, top = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            // In a premultiplied word no colour channel can exceed alpha. A channel above it would
            // mean that the colour was not scaled or that the channels were mixed up.
            uint32_t p = frame.at(x, y);
            uint32_t a = p >> 24;
            ASSERT_LE((p >> 16) & 0xFF, a);
            ASSERT_LE((p >> 8) & 0xFF, a);
            ASSERT_LE(p & 0xFF, a);
            // Only exact opaque white and exact opaque black are counted. Blended edge pixels fall
            // in neither group, so the thresholds can stay well below the area of the text.
            fill += p == 0xFFFFFFFF;
            outline += p == 0xFF000000;
            top += p != 0 && y < 360;
        }
    EXPECT_GT(fill, 1000);
    EXPECT_GT(outline, 1000);
    EXPECT_EQ(top, 0) << "bottom-aligned dialogue stays in the lower half";
    // No event is shown at 500 ms, so the text of the earlier render has to go and the result is
    // 0.
    EXPECT_EQ(frame.render(500), 0);
}

TEST_F(AssBridge, RenderWithoutTrackClearsOnlyTheUsedColumns) {
    // Eight visible columns in a stride of ten leave two padding columns per row, which a clear
    // that runs over the full stride would overwrite.
    Frame frame(8, 4, 10, 0xABABABAB);
    // A failing ASSERT leaves only this lambda, so the test still goes on to its second half.
    auto check = [&] {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(frame.at(x, y), x < 8 ? 0u : 0xABABABABu) << x << "," << y;
    };
    EXPECT_EQ(frame.render(0), 0); // before init
    check();
    ass_bridge_init(8, 4, kFont.c_str());
    // Puts the marker back, because the zeros from the first render would hide a second render
    // that cleared nothing.
    std::fill(frame.pixels.begin(), frame.pixels.end(), 0xABABABAB);
    EXPECT_EQ(frame.render(500), 0); // no track loaded
    check();
}

TEST_F(AssBridge, BufferOutsideTheContractIsLeftAlone) {
    ass_bridge_init(8, 4, kFont.c_str());
    ASSERT_EQ(ass_bridge_load_file(ass("boxes.ass").c_str()), 1);
    // A track is loaded, so a result of 0 cannot come from a missing one. The calls cover a null
    // buffer, zero width, negative height and a stride below the width; clearing or drawing would
    // change some of the sevens.
    std::vector<uint32_t> pixels(64, 7);
    EXPECT_EQ(ass_bridge_render_frame(500, nullptr, 8, 4, 8), 0);
    EXPECT_EQ(ass_bridge_render_frame(500, pixels.data(), 0, 4, 8), 0);
    EXPECT_EQ(ass_bridge_render_frame(500, pixels.data(), 8, -1, 8), 0);
    EXPECT_EQ(ass_bridge_render_frame(500, pixels.data(), 8, 4, 7), 0);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 7u), 64);
}

// ---- Compositing of exact image lists -----------------------------------------------------------

ASS_Image image(int x, int y, int w, int h, int stride, unsigned char* bitmap, uint32_t color) {
    // Value initialisation leaves next null, so an image is a list of one until a test links it.
    // The bitmap is only pointed to and must outlive the image.
    ASS_Image i{};
    i.w = w;
    i.h = h;
    i.stride = stride;
    i.bitmap = bitmap;
    i.color = color;
    i.dst_x = x;
    i.dst_y = y;
    return i;
}

struct PixelCase {
    // The lowest byte is transparency, not alpha: 0 is opaque and 255 invisible.
    uint32_t color; // libass RGBT
    unsigned char coverage;
    uint32_t expected; // 0xABABABAB: left as it was
};

class AssBridgeCompositePixel : public testing::TestWithParam<PixelCase> {};

TEST_P(AssBridgeCompositePixel, WritesIntegerPremultipliedArgb) {
    const auto& c = GetParam();
    // ASS_Image holds a pointer to mutable bytes, so the constant parameter is copied into a local
    // that serves as a 1x1 bitmap.
    unsigned char coverage = c.coverage;
    ASS_Image i = image(0, 0, 1, 1, 1, &coverage, c.color);
    uint32_t pixel = 0xABABABAB;
    internal::compositeImages(&i, &pixel, 1, 1, 1);
    EXPECT_EQ(pixel, c.expected) << std::hex << pixel;
}

// The two cases with transparency 1 sit on either side of the threshold p = 255. For half-covered
// yellow, p = 255 x 128 gives alpha 128; red and green become 128 x 255 / 255 = 128 and blue stays
// 0, hence 0x80808000.
INSTANTIATE_TEST_SUITE_P(Cases, AssBridgeCompositePixel,
                         testing::Values(PixelCase{0xFFFFFF00, 255, 0xFFFFFFFF}, // opaque white
                                         PixelCase{0xFF000000, 255, 0xFFFF0000}, // opaque red
                                         PixelCase{0xFFFFFF80, 255, 0x7F7F7F7F}, // white, transparency 128
                                         PixelCase{0xFFFFFF01, 1, 0xABABABAB},   // p = 254: nothing
                                         PixelCase{0xFFFFFF01, 2, 0x01010101},   // p = 508: alpha 1
                                         PixelCase{0xFFFF0000, 128, 0x80808000}, // half-covered yellow
                                         PixelCase{0x00000000, 255, 0xFF000000}, // opaque black
                                         PixelCase{0xFFFFFFFF, 255, 0xABABABAB}, // fully transparent
                                         PixelCase{0x4080C000, 0, 0xABABABAB}),  // no coverage
                         [](const auto& info) {
                             char name[32];
                             // Test names must be unique within the suite. The colour alone would
                             // not do, as 0xFFFFFF01 appears with two coverages. The longest name
                             // takes 25 characters plus the terminator.
                             std::snprintf(name, sizeof name, "Color%08X_Coverage%d", info.param.color,
                                           info.param.coverage);
                             return std::string(name);
                         });

struct ClipCase {
    int x, y;
};

class AssBridgeCompositeClip : public testing::TestWithParam<ClipCase> {};

TEST_P(AssBridgeCompositeClip, CutsAtTheEdgesWithoutMoving) {
    // Both strides are larger than their widths, so code that confuses width with stride reads or
    // writes the wrong place and is caught.
    const int width = 8, height = 6, stride = 10, w = 4, h = 3, bitmapStride = 5;
    // Every coverage value differs, so a moved image would show.
    std::vector<unsigned char> bitmap(bitmapStride * h, 0);
    // The values run from 15 to 20 x 11 + 15 = 235, so they fit a byte and none is 0, which would
    // look like a pixel that was not drawn. The spare byte at the end of each bitmap row stays 0.
    for (int r = 0; r < h; ++r)
        for (int col = 0; col < w; ++col)
            bitmap[r * bitmapStride + col] = static_cast<unsigned char>(20 * (r * w + col) + 15);
    const auto& c = GetParam();
    ASS_Image i = image(c.x, c.y, w, h, bitmapStride, bitmap.data(), 0xFFFFFF00);
    // Four extra words behind the last row act as guards against writing past the end.
    std::vector<uint32_t> pixels(stride * height + 4, 0xABABABAB);
    internal::compositeImages(&i, pixels.data(), width, height, stride);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < stride; ++x) {
            uint32_t expected = 0xABABABAB;
            // Maps a buffer position back to the bitmap. With the image at (-2, 1), pixel (0, 1)
            // comes from column 2 of row 0, whose coverage is 55. Even the offsets of two thousand
            // million keep these differences within a 32-bit int.
            int col = x - c.x, row = y - c.y;
            if (x < width && col >= 0 && col < w && row >= 0 && row < h) {
                // The colour is opaque white, so p = 255 x coverage and alpha equals the coverage;
                // the three colour channels take the same value.
                uint32_t a = bitmap[row * bitmapStride + col];
                expected = a << 24 | a << 16 | a << 8 | a;
            }
            ASSERT_EQ(pixels[y * stride + x], expected) << "at " << x << "," << y;
        }
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(pixels[stride * height + k], 0xABABABABu);
}

INSTANTIATE_TEST_SUITE_P(Cases, AssBridgeCompositeClip,
                         testing::Values(ClipCase{2, 1},                   // inside
                                         ClipCase{-2, 1}, ClipCase{1, -2}, // left, top
                                         ClipCase{6, 1}, ClipCase{1, 4},   // right, bottom
                                         ClipCase{-1, -1}, ClipCase{5, 4}, // corners
                                         ClipCase{-4, 1}, ClipCase{8, 1},  // wholly out
                                         ClipCase{1, -3}, ClipCase{1, 6}, ClipCase{-1000000, 2000000000},
                                         ClipCase{2000000000, -2000000000}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so a
                             // minus sign is written as "m": (-2, 1) becomes At_m2_1.
                             auto part = [](int v) {
                                 return (v < 0 ? "m" : "") + std::to_string(std::abs(v));
                             };
                             return "At_" + part(info.param.x) + "_" + part(info.param.y);
                         });

TEST(AssBridgeComposite, LaterImageReplacesWhereItsCoverageCounts) {
    unsigned char outline[4] = {255, 255, 255, 255};
    unsigned char fill[4] = {255, 128, 1, 0};
    ASS_Image second = image(0, 0, 4, 1, 4, fill, 0xFFFFFF00);
    ASS_Image first = image(0, 0, 4, 1, 4, outline, 0x00000000);
    // libass lists are drawn from head to tail, so the outline goes down first and the fill on top
    // of it.
    first.next = &second;
    uint32_t pixels[4] = {};
    internal::compositeImages(&first, pixels, 4, 1, 4);
    EXPECT_EQ(pixels[0], 0xFFFFFFFFu);
    // Blending half-covered white over opaque black would have kept alpha at 255 and given
    // 0xFF808080.
    EXPECT_EQ(pixels[1], 0x80808080u) << "replaces the opaque outline instead of blending over it";
    // Coverage 1 at full opacity gives p = 255 exactly, the smallest product that still writes.
    // Even this faint pixel replaces the opaque one beneath it.
    EXPECT_EQ(pixels[2], 0x01010101u);
    EXPECT_EQ(pixels[3], 0xFF000000u) << "coverage 0 keeps the outline";
}

TEST(AssBridgeComposite, EmptyImagesAreSkipped) {
    unsigned char coverage[4] = {255, 255, 255, 255};
    // One image has zero width, one a negative height and one no bitmap. Skipping one must not end
    // the walk, and the null bitmap must not be read.
    ASS_Image empty[3] = {image(0, 0, 0, 2, 2, coverage, 0xFFFFFF00), image(0, 0, 2, -1, 2, coverage, 0),
                          image(0, 0, 2, 2, 2, nullptr, 0)};
    empty[0].next = &empty[1];
    empty[1].next = &empty[2];
    uint32_t pixels[4] = {5, 5, 5, 5};
    internal::compositeImages(empty, pixels, 2, 2, 2);
    EXPECT_EQ(std::count(pixels, pixels + 4, 5u), 4);
}

// ---- Compositing kernels ------------------------------------------------------------------------

constexpr uint32_t kUntouched = 0xABABABAB;

// The arithmetic every kernel must give, written out: p = opacity x coverage; below 255 nothing is
// written; else alpha a = p / 255 and each colour a x colour / 255, rounded down.
uint32_t formulaWord(uint32_t color, uint32_t coverage) {
    // Turns libass transparency into opacity.
    uint32_t opacity = 255 - (color & 0xFF);
    uint32_t p = opacity * coverage;
    // Zero can stand for "not written" because a written word has an alpha of at least 1 and so is
    // never 0. Callers rely on this to tell the two apart.
    if (p < 255) return 0;
    // The colours are scaled by the rounded alpha, not by p. For colour 0x4080C000 at coverage
    // 200, p = 51000 and a = 200; the channels become 50, 100 and 150, so the word is 0xC8326496.
    // The shifts also move the channels from RGBT to ARGB order.
    uint32_t a = p / 255;
    return a << 24 | (a * (color >> 24) / 255) << 16 | (a * ((color >> 16) & 0xFF) / 255) << 8 |
           a * ((color >> 8) & 0xFF) / 255;
}

TEST(AssBridgeKernels, EveryKernelGivesTheFormulaForEveryCoverageOpacityAndChannel) {
    // Every coverage once, then an odd tail, so that each kernel's last step ends mid-vector.
    const int64_t width = 256 + 45;
    std::vector<unsigned char> coverage(width);
    for (int64_t i = 0; i < width; ++i)
        coverage[i] = static_cast<unsigned char>(i < 256 ? i : (i * 37) & 0xFF);
    std::vector<uint32_t> out(width), expected(width);
    for (const auto& kernel : internal::compositeKernels()) {
        SCOPED_TRACE(kernel.name);
        // Counts the colours a kernel gets wrong but reports only the first. With 256 x 256 x 2 =
        // 131072 colours per kernel, one broken kernel would otherwise flood the output.
        int64_t wrong = 0;
        for (uint32_t transparency = 0; transparency < 256; ++transparency)
            for (uint32_t v = 0; v < 256; ++v)
                // Each channel through every value, and the greys (white and black among them).
                for (uint32_t rgb : {v << 24 | (255 - v) << 16 | (v ^ 0xA5) << 8, v * 0x01010100u}) {
                    uint32_t color = rgb | transparency;
                    for (int64_t i = 0; i < width; ++i) {
                        // A formula result of 0 means that the kernel must leave the marker in
                        // place, not write a zero.
                        uint32_t word = formulaWord(color, coverage[i]);
                        expected[i] = word ? word : kUntouched;
                    }
                    std::fill(out.begin(), out.end(), kUntouched);
                    kernel.draw({coverage.data(), width, out.data(), width, width, 1, color});
                    if (out != expected && wrong++ == 0) {
                        auto at = std::mismatch(out.begin(), out.end(), expected.begin()).first - out.begin();
                        ADD_FAILURE() << std::hex << "colour " << color << " coverage " << int(coverage[at])
                                      << ": " << out[at] << " instead of " << expected[at];
                    }
                }
        EXPECT_EQ(wrong, 0);
    }
}

// A renderer of the test's own, for image lists as libass makes them.
struct OwnRenderer {
    // The renderer is built from the library, so the library has to be declared first. The
    // destructor releases in the opposite order: track, renderer, library.
    ASS_Library* library = ass_library_init();
    ASS_Renderer* renderer = ass_renderer_init(library);
    ASS_Track* track = nullptr;
    explicit OwnRenderer(const std::string& file) {
        // Turning the system font provider off leaves this file as the default font, so the glyphs
        // do not depend on which other fonts are installed.
        ass_set_fonts(renderer, kFont.c_str(), "sans-serif", ASS_FONTPROVIDER_NONE, nullptr, 1);
        ass_set_frame_size(renderer, 1280, 720);
        std::string path = ass(file);
        // The track is null when the file cannot be read. The constructor tolerates that, and the
        // test checks for it before rendering.
        track = ass_read_file(library, path.data(), nullptr);
        if (track) ass_set_storage_size(renderer, track->PlayResX, track->PlayResY);
    }
    ~OwnRenderer() {
        if (track) ass_free_track(track);
        ass_renderer_done(renderer);
        ass_library_done(library);
    }
};

// Draws each image pixel by pixel, keeping those inside the buffer.
void formulaComposite(const std::vector<ASS_Image>& images, Frame& frame) {
    for (const ASS_Image& i : images)
        for (int64_t row = 0; row < i.h; ++row)
            for (int64_t col = 0; col < i.w; ++col) {
                // The 64-bit loop counters make these sums 64-bit as well, so a far-off position
                // cannot overflow before it is compared with the frame.
                int64_t x = i.dst_x + col, y = i.dst_y + row;
                if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) continue;
                if (uint32_t word = formulaWord(i.color, i.bitmap[row * i.stride + col]))
                    frame.pixels[std::size_t(y) * frame.stride + x] = word;
            }
}

struct PlacementCase {
    const char* label;
    int dx, dy;                    // moves every image
    int32_t width, height, stride; // of the buffer
};

class AssBridgeRealImages : public testing::TestWithParam<PlacementCase> {};

TEST_P(AssBridgeRealImages, EveryKernelDrawsLibassOutputAsTheFormula) {
    const auto& c = GetParam();
    for (const char* file : {"styled.ass", "dense.ass"}) {
        SCOPED_TRACE(file);
        // The bitmaps belong to this renderer. The copies below duplicate only the pointers, so it
        // has to stay alive, with no further render, until the last comparison.
        OwnRenderer own(file);
        ASSERT_NE(own.track, nullptr);
        int changed = 0;
        std::vector<ASS_Image> images;
        for (ASS_Image* i = ass_render_frame(own.renderer, own.track, 5000, &changed); i; i = i->next) {
            // Works on copies, so the shift does not touch the list that libass owns.
            images.push_back(*i);
            images.back().dst_x += c.dx;
            images.back().dst_y += c.dy;
        }
        ASSERT_GT(images.size(), 2u);
        // The copied next pointers still lead into libass's own unshifted list. They are set again
        // only now, when the vector has stopped growing, because growth can move its elements and
        // leave earlier addresses dangling.
        for (std::size_t k = 0; k + 1 < images.size(); ++k)
            images[k].next = &images[k + 1];
        images.back().next = nullptr;

        // Two references: one where the images go over the marker, and one where the visible
        // columns are set to zero first. Both keep the marker in the padding, so a write outside
        // the width shows up in either.
        Frame drawn(c.width, c.height, c.stride, kUntouched),
            cleared(c.width, c.height, c.stride, kUntouched);
        formulaComposite(images, drawn);
        for (int y = 0; y < c.height; ++y)
            std::fill_n(cleared.pixels.begin() + std::ptrdiff_t(y) * c.stride, c.width, 0u);
        formulaComposite(images, cleared);
        for (const auto& kernel : internal::compositeKernels()) {
            SCOPED_TRACE(kernel.name);
            Frame frame(c.width, c.height, c.stride, kUntouched);
            internal::compositeImages(images.data(), frame.pixels.data(), c.width, c.height, c.stride,
                                      &kernel);
            EXPECT_TRUE(frame.pixels == drawn.pixels) << "drawn over what the buffer held";
            // Runs on the buffer that was just composited, so it passes only if the old pixels are
            // cleared first.
            internal::drawFrame(images.data(), frame.pixels.data(), c.width, c.height, c.stride, &kernel);
            EXPECT_TRUE(frame.pixels == cleared.pixels) << "cleared, then drawn";
        }
    }
}

// Apart from the first case, the widths and strides are odd and unequal, so rows start at changing
// alignments, and the shifts push the images over the frame's edges.
INSTANTIATE_TEST_SUITE_P(Cases, AssBridgeRealImages,
                         testing::Values(PlacementCase{"InPlace", 0, 0, 1280, 720, 1280},
                                         PlacementCase{"OddStride", 3, 1, 1277, 719, 1283},
                                         PlacementCase{"CutLeftAndTop", -351, -607, 1279, 301, 1285},
                                         PlacementCase{"CutRightAndBottom", 431, 67, 1001, 683, 1003}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- Loading ------------------------------------------------------------------------------------

struct LoadFailure {
    const char* label;
    const char* name; // fixture, or "" for a missing file, "/" for a directory
    const char* format;
};

class AssBridgeLoadFailure : public AssBridge, public testing::WithParamInterface<LoadFailure> {};

TEST_P(AssBridgeLoadFailure, LogsThePathPrivatelyAndDropsThePreviousTrack) {
    const auto& c = GetParam();
    test::TempDir dir;
    std::string path = std::string(c.name) == ""    ? dir.file("missing.ass")
                       : std::string(c.name) == "/" ? dir.path()
                                                    : ass(c.name);
    // Loads and draws a valid script first. Otherwise the checks on a dropped track and an emptied
    // frame would pass without the failed load doing anything.
    ass_bridge_init(96, 54, kFont.c_str());
    ASSERT_EQ(ass_bridge_load_file(ass("boxes.ass").c_str()), 1);
    Frame frame(96, 54);
    ASSERT_EQ(frame.render(500), 1);

    // Capturing starts after the valid load, so the single record expected belongs to the failure.
    core::log::Capture capture;
    EXPECT_EQ(ass_bridge_load_file(path.c_str()), 0);
    auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, core::log::Level::Error);
    EXPECT_EQ(records[0].format, c.format);
    // The path travels as an argument apart from the format string, which is what lets the
    // redacted text leave it out.
    EXPECT_EQ(records[0].args, std::vector<std::string>{path});
    EXPECT_EQ(records[0].redacted().find(path), std::string::npos);

    EXPECT_FALSE(internal::snapshot().hasTrack);
    EXPECT_EQ(frame.render(500), 0);
    EXPECT_EQ(frame.countNonZero(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AssBridgeLoadFailure,
                         testing::Values(LoadFailure{"Missing", "", "Cannot read ASS file: %s"},
                                         LoadFailure{"Directory", "/", "Cannot read ASS file: %s"},
                                         LoadFailure{"Unparsable", "broken.ass",
                                                     "Failed to parse ASS file: %s"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(AssBridge, NothingWorksBeforeInitAndNothingBreaks) {
    core::log::Capture capture;
    // Loading does not create the library by itself: without init it returns 0, logs nothing and
    // leaves the state empty.
    EXPECT_EQ(ass_bridge_load_file(ass("boxes.ass").c_str()), 0);
    ass_bridge_update_size(100, 100);
    ass_bridge_set_fonts_dir("/tmp");
    ass_bridge_destroy();
    ass_bridge_destroy();
    auto s = internal::snapshot();
    EXPECT_FALSE(s.hasLibrary || s.hasRenderer || s.hasTrack);
    EXPECT_EQ(s.width, 0);
    EXPECT_TRUE(capture.records().empty());
}

// ---- Fonts --------------------------------------------------------------------------------------

TEST(AssBridgeFontCandidates, PlatformPathsFirstThenLinuxSansSerif) {
    auto c = internal::defaultFontCandidates();
    // Stops here if the list is too short, since the lines below index into it.
    ASSERT_GE(c.size(), 5u);
    EXPECT_EQ(c[0], "/System/Library/Fonts/Helvetica.ttc");
    EXPECT_EQ(c[1], "/System/Library/Fonts/Core/Helvetica.ttc");
    EXPECT_EQ(c[2], "/System/Library/Fonts/SFUIText-Regular.otf");
    EXPECT_EQ(c[3], "/System/Library/Fonts/SFUI.ttf");
    EXPECT_NE(std::find(c.begin(), c.end(), kFont), c.end());
}

TEST_F(AssBridge, DefaultFontIsTheFirstCandidateOnDisk) {
    test::TempDir dir;
    auto make = [&](const char* name) {
        // The contents are not a usable font. The choice depends on the file being there, so a
        // path to a real face is not needed.
        std::ofstream(dir.file(name)) << "font";
        return dir.file(name);
    };
    std::string given = make("given.ttf"), second = make("second.ttf"), third = make("third.ttf");
    std::string missing = dir.file("missing.ttf");
    // The missing entry comes first and two existing ones follow. Getting the second file shows
    // both that absent files are passed over and that the search stops at the first hit.
    internal::setFontCandidates({missing, second, third});
    struct {
        std::string given, expected;
    } cases[] = {{given, given}, {"", second}, {missing, second}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        ass_bridge_init(64, 64, c.given.c_str());
        EXPECT_EQ(internal::snapshot().defaultFontPath, c.expected);
        ass_bridge_destroy();
    }

    internal::setFontCandidates({missing});
    core::log::Capture capture;
    // A null font path counts as none given. Without a font the bridge logs the problem but still
    // creates its renderer and takes the size.
    ass_bridge_init(64, 64, nullptr);
    EXPECT_TRUE(capture.contains("No suitable font found for libass"));
    auto s = internal::snapshot();
    EXPECT_TRUE(s.hasRenderer);
    EXPECT_EQ(s.defaultFontPath, "");
    EXPECT_EQ(s.width, 64);
}

TEST_F(AssBridge, FontIsChosenOnlyWhenTheRendererIsCreated) {
    ass_bridge_init(64, 48, kFont.c_str());
    // The second init finds a renderer already there, so it takes over the new size but ignores
    // the new font.
    ass_bridge_init(32, 24, kSerifFont.c_str());
    auto s = internal::snapshot();
    EXPECT_EQ(s.defaultFontPath, kFont);
    EXPECT_EQ(s.width, 32);
    EXPECT_EQ(s.height, 24);

    ass_bridge_destroy();
    s = internal::snapshot();
    EXPECT_FALSE(s.hasLibrary || s.hasRenderer || s.hasTrack);
    EXPECT_EQ(s.defaultFontPath, "");
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.height, 0);
    Frame frame(96, 54);
    EXPECT_EQ(frame.render(500), 0);
    EXPECT_EQ(ass_bridge_load_file(ass("boxes.ass").c_str()), 0);

    // A new library and renderer, and the font chosen again.
    ass_bridge_init(96, 54, kSerifFont.c_str());
    EXPECT_EQ(internal::snapshot().defaultFontPath, kSerifFont);
    ASSERT_EQ(ass_bridge_load_file(ass("boxes.ass").c_str()), 1);
    EXPECT_EQ(frame.render(500), 1);
}

// A fonts directory is read as libass reads one: names starting with "." are skipped, and its faces
// come in only when the font selection is rebuilt, which needs a default font.
struct FontsDirCase {
    const char* label;
    bool defaultFont;
    const char* fileName;
    bool faceComesIn;
};

class AssBridgeFontsDir : public AssBridge, public testing::WithParamInterface<FontsDirCase> {};

TEST_P(AssBridgeFontsDir, BringsItsFacesInAsLibassWould) {
    const auto& c = GetParam();
    test::TempDir fonts;
    std::filesystem::copy_file(kSerifFont, fonts.file(c.fileName));
    // An empty candidate list together with the empty path below leaves init with no default font
    // to fall back on.
    if (!c.defaultFont) internal::setFontCandidates({});
    // Without the directory the family is unknown: the default font stands in, when there is one.
    Frame without(640, 360), with(640, 360);
    // Both runs use the same font and script and start from a destroyed bridge, so a difference in
    // pixels can come only from the fonts directory.
    for (Frame* frame : {&without, &with}) {
        ass_bridge_init(640, 360, c.defaultFont ? kFont.c_str() : "");
        if (frame == &with) ass_bridge_set_fonts_dir(fonts.path().c_str());
        ASSERT_EQ(ass_bridge_load_file(ass("serif.ass").c_str()), 1);
        // The result is not checked here, because the case without a default font draws nothing.
        frame->render(1000);
        ass_bridge_destroy();
    }
    EXPECT_EQ(with.pixels != without.pixels, c.faceComesIn);
    EXPECT_EQ(with.countNonZero() > 0, c.defaultFont);
}

INSTANTIATE_TEST_SUITE_P(Cases, AssBridgeFontsDir,
                         testing::Values(FontsDirCase{"WithDefaultFont", true, "DejaVuSerif.ttf", true},
                                         FontsDirCase{"DotNameSkipped", true, ".DejaVuSerif.ttf", false},
                                         FontsDirCase{"NoDefaultFontNoRebuild", false, "DejaVuSerif.ttf",
                                                      false}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- Exit ---------------------------------------------------------------------------------------

// Set by the child process of the exit test: a render worker still calling while the process exits.
bool g_callAtExit = false;
// A plain array has no destructor, so its text can still be read after the static objects are
// gone.
char g_exitFontsDir[512];

// Destructor functions run after every exit-time destructor of static objects.
__attribute__((destructor)) void callTheBridgeAfterStaticDestructors() {
    // This function runs at the end of the normal test process too; the flag keeps it idle there.
    if (!g_callAtExit) return;
    ass_bridge_set_fonts_dir(g_exitFontsDir);
    // The renderer from before the exit should still exist, so this init must keep its font and
    // not search for a new one.
    ass_bridge_init(64, 36, nullptr);
    uint32_t pixels[64 * 36];
    ass_bridge_render_frame(500, pixels, 64, 36, 64);
    // Compares with a literal because kFont is itself a static string and has already been
    // destroyed at this point.
    bool intact = internal::snapshot().defaultFontPath == "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Ends the process at once with the verdict as its exit code. A crash in the calls above never
    // gets here and fails the test as well.
    _exit(intact ? 0 : 3);
}

TEST_F(AssBridge, StateOutlivesTheExitTimeDestructors) {
    // The "threadsafe" style starts the test program afresh for the child instead of continuing
    // from a bare fork, so the child runs this test from its beginning.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit does not destroy local objects, so this directory is still on disk when the child
    // uses the bridge after its static destructors.
    test::TempDir fonts;
    std::filesystem::copy_file(kSerifFont, fonts.file("DejaVuSerif.ttf"));
    EXPECT_EXIT(
        {
            ass_bridge_init(64, 36, kFont.c_str());
            ass_bridge_set_fonts_dir(fonts.path().c_str());
            ass_bridge_load_file(ass("boxes.ass").c_str());
            std::snprintf(g_exitFontsDir, sizeof g_exitFontsDir, "%s", fonts.path().c_str());
            g_callAtExit = true;
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// ---- Threads ------------------------------------------------------------------------------------

TEST_F(AssBridge, CallsFromSeveralThreadsAreSerialised) {
    std::atomic<int> rendered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &rendered] {
            // Each thread draws into its own buffer, so the bridge's state is what the threads
            // compete for.
            Frame frame(160, 90);
            for (int i = 0; i < 40; ++i) {
                // Adding t puts the threads out of step: in the same round one may be creating the
                // renderer while another loads, resizes or only draws.
                switch ((i + t) % 5) {
                case 0:
                    ass_bridge_init(160, 90, kFont.c_str());
                    break;
                case 1:
                    ass_bridge_load_file(ass(i % 2 ? "styled.ass" : "boxes.ass").c_str());
                    break;
                case 2:
                    ass_bridge_update_size(160 + t, 90);
                    break;
                case 3:
                    // Round 23 reaches this case only for t = 0, since (23 + t) % 5 is 3 for no
                    // other thread. The bridge is thus destroyed once, in the middle of the
                    // others' work, and later init calls bring it back.
                    if (i == 23)
                        ass_bridge_destroy();
                    else
                        ass_bridge_set_fonts_dir("/nonexistent");
                    break;
                default:
                    break;
                }
                int32_t r = frame.render(500 + 100 * i);
                // Both results are valid here, because another thread may just have removed the
                // track or loaded a different one.
                ASSERT_TRUE(r == 0 || r == 1);
                rendered += r;
            }
        });
    for (auto& th : threads)
        th.join();
    // The threads can leave the bridge with or without a track, so it is set up again before
    // checking that it still works.
    ass_bridge_init(160, 90, kFont.c_str());
    ASSERT_EQ(ass_bridge_load_file(ass("boxes.ass").c_str()), 1);
    Frame frame(160, 90);
    EXPECT_EQ(frame.render(500), 1);
    // Guards against a run in which no thread drew anything and the test proved little.
    EXPECT_GT(rendered.load(), 0);
}

} // namespace

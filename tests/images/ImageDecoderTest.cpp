/*
 * Feeds the image decoder fixture files and hand-made byte strings and checks the format it
 * detects, the pixels it produces and the input it refuses. The small fixtures are 16 by 16 pixels
 * in four coloured quadrants, so one sample per quadrant shows both channel order and orientation.
 * Lossy formats are compared within a tolerance and lossless ones exactly. Refused input must give
 * no image and a non-empty error text.
 */
#include "platform/images/ImageDecoder.h"
#include "platform/core/Bundle.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

using vorn::images::ImageDecoder;
using vorn::images::ImageFormat;
using namespace std::string_literals;

namespace {

// A missing fixture is recorded as a failure but does not stop the test; the caller goes on with
// an empty string.
std::string fixture(const std::string& name) {
    auto data = vorn::core::paths::readFile(vorn::test::fixturePath("images/" + name));
    EXPECT_TRUE(data) << name;
    return data.value_or(std::string());
}

// Each channel of two ARGB words within a tolerance.
bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
    // The channels become int before the subtraction, since an unsigned difference would wrap
    // below zero. With a tolerance of 12, 0x80 against 0x8C passes and 0x80 against 0x8D fails.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance) return false;
    return true;
}

// Stays an aggregate in spite of the default member value, so a row can leave out its last field
// and get red, green and blue.
struct FormatCase {
    const char* file;
    ImageFormat format;
    std::uint32_t bottomRight; // the other quadrants are opaque red, green, blue unless `others` says
    int tolerance;
    std::array<std::uint32_t, 3> others = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
};

} // namespace

TEST(ImageDecoder, DecodesEachFormatToPremultipliedPixels) {
    // Half-transparent white is 0x80808080 here because colour is multiplied by alpha: 255 * 128 /
    // 255 = 128 in each channel. Unmultiplied it would read 0x80FFFFFF. The gray row holds the
    // luma of pure red, green and blue: 0.299, 0.587 and 0.114 of 255 give 76, 150 and 29, or
    // 0x4C, 0x96 and 0x1D.
    const FormatCase cases[] = {
        {"quad.png", ImageFormat::Png, 0x80808080u, 0},
        {"quad-palette.png", ImageFormat::Png, 0x00000000u, 0},
        {"quad.jpg", ImageFormat::Jpeg, 0xFFFFFFFFu, 8},
        {"quad-gray.jpg", ImageFormat::Jpeg, 0xFFFFFFFFu, 8, {0xFF4C4C4Cu, 0xFF969696u, 0xFF1D1D1Du}},
        {"quad-cmyk.jpg", ImageFormat::Jpeg, 0xFFFFFFFFu, 8},
        {"quad-lossy.webp", ImageFormat::Webp, 0x80808080u, 12},
        {"quad-lossless.webp", ImageFormat::Webp, 0x80808080u, 0},
        {"quad-anim.webp", ImageFormat::Webp, 0x80808080u, 0}, // the first frame, not the black second one
        {"quad.avif", ImageFormat::Avif, 0x80808080u, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string data = fixture(c.file);
        EXPECT_EQ(ImageDecoder::sniff(data), c.format);
        std::string error;
        auto image = ImageDecoder::decode(data, 1.0, &error);
        // Stops the whole test, not just this case, because the lines below dereference the image.
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->pixelWidth(), 16);
        EXPECT_EQ(image->pixelHeight(), 16);
        EXPECT_EQ(image->scale(), 1.0);
        // The samples sit in the middle of the 8-pixel quadrants, away from the edges where lossy
        // compression mixes neighbouring colours.
        EXPECT_PRED3(near, image->pixelAt(4, 4), c.others[0], c.tolerance);
        EXPECT_PRED3(near, image->pixelAt(12, 4), c.others[1], c.tolerance);
        EXPECT_PRED3(near, image->pixelAt(4, 12), c.others[2], c.tolerance);
        EXPECT_PRED3(near, image->pixelAt(12, 12), c.bottomRight, c.tolerance);
    }
}

TEST(ImageDecoder, OpaquePosterSizedImagesDecodeOpaque) {
    for (const char* file : {"poster.png", "poster.jpg", "poster.webp", "poster.avif"}) {
        SCOPED_TRACE(file);
        auto image = ImageDecoder::decode(fixture(file));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), 342);
        EXPECT_EQ(image->pixelHeight(), 513);
        // Alpha is compared exactly even for the lossy files: an opaque picture may shift in
        // colour but must not become translucent.
        EXPECT_EQ(image->pixelAt(10, 10) >> 24, 255u);
        EXPECT_PRED3(near, image->pixelAt(171, 460), 0xFFEBEBEBu, 16); // the light title band
    }
}

TEST(ImageDecoder, SniffsTheBytesNotTheName) {
    // Rows with zero bytes inside need the s suffix or an explicit length, or the string would end
    // at the first zero. The AVIF literals are split after \x18 because the f of ftyp is a hex
    // digit and would be read as part of the escape.
    const struct {
        std::string bytes;
        ImageFormat format;
    } cases[] = {
        {std::string("\x89PNG\r\n\x1a\n", 8) + "rest", ImageFormat::Png},
        {"\xFF\xD8\xFF\xE0", ImageFormat::Jpeg},
        {"RIFF\x10\0\0\0WEBPVP8 "s, ImageFormat::Webp},
        {std::string("\0\0\0\x18"
                     "ftypavif\0\0\0\0mif1",
                     20),
         ImageFormat::Avif},
        {std::string("\0\0\0\x18"
                     "ftypmif1\0\0\0\0avif",
                     20),
         ImageFormat::Avif}, // a compatible brand
        {std::string("\0\0\0\x18"
                     "ftypheic\0\0\0\0mif1",
                     20),
         ImageFormat::Unknown},
        {"RIFF\x10\0\0\0WAVEfmt "s, ImageFormat::Unknown},
        {"GIF89a", ImageFormat::Unknown},
        {"", ImageFormat::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageDecoder::sniff(c.bytes), c.format) << c.bytes;

    // A PNG under a JPEG name is still read as the PNG it is.
    vorn::test::TempDir dir;
    ASSERT_TRUE(vorn::core::paths::writeFile(dir.file("poster.jpg"), fixture("quad.png")));
    auto image = ImageDecoder::decodeFile(dir.file("poster.jpg"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelAt(12, 12), 0x80808080u);
}

TEST(ImageDecoder, RefusesBrokenAndHostileData) {
    // The first string of each pair only labels a failure; the second is the data. The junk rows
    // begin with a real signature, so recognising the format is not enough to accept them.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"text", "<html>not an image</html>"},
        {"png signature then junk", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'j')},
        {"jpeg marker then junk", "\xFF\xD8\xFF" + std::string(64, 'j')},
        {"webp header then junk", "RIFF\x40\0\0\0WEBPVP8 "s + std::string(64, 'j')},
        {"avif header then junk", std::string("\0\0\0\x18"
                                              "ftypavif\0\0\0\0mif1",
                                              20) +
                                      std::string(64, 'j')},
    };
    // Forty bytes keep the start of each file but cut off the rest, so the decoder meets a
    // plausible beginning and then runs out of data.
    for (const char* file : {"quad.png", "quad.jpg", "quad-lossy.webp", "quad-anim.webp", "quad.avif"})
        cases.emplace_back(std::string("truncated ") + file, fixture(file).substr(0, 40));
    // Headers that declare enormous images (up to 16777216 x 16777216) with no pixels behind them.
    for (const char* file : {"huge.png", "huge.jpg", "huge.webp", "huge.avif"})
        cases.emplace_back(file, fixture(file));
    for (const auto& [name, data] : cases) {
        // Declared inside the loop so that a message left by one case cannot satisfy the check of
        // the next.
        std::string error;
        EXPECT_FALSE(ImageDecoder::decode(data, 1.0, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

TEST(ImageDecoder, ScaleComesFromAnAt2xOrAt3xName) {
    const std::pair<const char*, double> cases[] = {
        {"/posters/a@2x.png", 2}, {"a@3x.webp", 3}, {"/a@2x", 2},        {"/a.png", 1},
        {"/x@2x/a.png", 1},       {"", 1},          {"a@2x.png.bak", 1},
    };
    for (const auto& [path, scale] : cases)
        EXPECT_EQ(ImageDecoder::scaleFromName(path), scale) << path;

    vorn::test::TempDir dir;
    ASSERT_TRUE(vorn::core::paths::writeFile(dir.file("mark@2x.png"), fixture("quad.png")));
    auto image = ImageDecoder::decodeFile(dir.file("mark@2x.png"));
    ASSERT_TRUE(image);
    // The scale changes the logical size, not the pixels: 16 pixels at scale 2 are 8 units wide.
    EXPECT_EQ(image->scale(), 2.0);
    EXPECT_EQ(image->width(), 8.0);
    EXPECT_FALSE(ImageDecoder::decodeFile(dir.file("absent.png")));
}

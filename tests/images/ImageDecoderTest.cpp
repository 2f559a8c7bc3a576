#include "platform/images/ImageDecoder.h"
#include "platform/core/Bundle.h"
#include "tests/support/JpegWriter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <jpeglib.h>

using vorn::images::ImageDecoder;
using vorn::images::ImageFormat;
using vorn::images::PixelSize;
using Failure = ImageDecoder::Failure;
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

// The image as a progressive JPEG, whose later scans refine what the first ones drew.
std::string progressiveJpeg(const vorn::gfx::Image& image) {
    return vorn::test::writeJpeg(image.pixelWidth(), image.pixelHeight(),
                                 [&](int y, std::uint8_t* row) {
                                     for (int x = 0; x < image.pixelWidth(); ++x) {
                                         const std::uint32_t px = image.pixelAt(x, y);
                                         row[x * 3] = (px >> 16) & 255, row[x * 3 + 1] = (px >> 8) & 255,
                                                 row[x * 3 + 2] = px & 255;
                                     }
                                 },
                                 {.progressive = true});
}

// The mean of a premultiplied image's pixels over a rectangle, channel by channel.
std::uint32_t mean(const vorn::gfx::Image& image, int x0, int y0, int x1, int y1) {
    std::array<double, 4> sum{};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 4; ++c)
                sum[c] += (image.pixelAt(x, y) >> (8 * c)) & 255;
    const double n = double(x1 - x0) * (y1 - y0);
    std::uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
        out |= std::uint32_t(sum[c] / n + 0.5) << (8 * c);
    return out;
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
    // Headers that declare enormous images (up to 16777216 x 16777216) with no pixels behind them.
    for (const char* file : {"huge.png", "huge.jpg", "huge.webp", "huge.avif"})
        cases.emplace_back(file, fixture(file));
    for (const auto& [name, data] : cases) {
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

TEST(ImageDecoder, DataCutOffInsideTheImageIsTruncated) {
    const std::string progressive = progressiveJpeg(*ImageDecoder::decode(fixture("poster.png")));
    std::vector<std::pair<std::string, std::string>> cases;
    for (const char* file : {"poster.png", "poster.jpg", "poster.webp", "poster.avif"})
        for (int tenths : {5, 9})
            cases.emplace_back(file + (" at " + std::to_string(tenths) + "/10"),
                               fixture(file).substr(0, fixture(file).size() * tenths / 10));
    // Its first scans alone would give a whole but blurred image.
    cases.emplace_back("progressive jpeg between its scans", progressive.substr(0, progressive.size() / 2));
    for (const auto& [name, data] : cases)
        for (PixelSize target : {PixelSize{}, PixelSize{90, 135}}) {
            ImageDecoder::Request request;
            request.target = target;
            const auto r = ImageDecoder::decode(data, request);
            EXPECT_FALSE(r.image) << name;
            EXPECT_EQ(r.failure, Failure::Truncated) << name << ": " << r.message;
        }

    // A JPEG whose scan is whole and only its end marker is missing has every pixel.
    const std::string jpeg = fixture("poster.jpg");
    const auto r =
        ImageDecoder::decode(std::string_view(jpeg).substr(0, jpeg.size() - 2), ImageDecoder::Request{});
    ASSERT_TRUE(r.image) << r.message;
    EXPECT_TRUE(r.whole);
    EXPECT_PRED3(near, r.image->pixelAt(171, 460), 0xFFEBEBEBu, 16);
}

TEST(ImageDecoder, CoverSizeKeepsTheAspectAndNeverGrows) {
    const struct {
        PixelSize source, target, cover;
    } cases[] = {
        {{342, 513}, {180, 270}, {180, 270}}, {{2000, 3000}, {180, 270}, {180, 270}},
        {{342, 513}, {300, 100}, {300, 450}}, {{342, 513}, {100, 300}, {200, 300}},
        {{342, 513}, {400, 600}, {342, 513}}, {{16384, 2048}, {180, 270}, {2160, 270}},
        {{1000, 10}, {1, 1}, {100, 1}},       {{10, 10}, {}, {10, 10}},
    };
    for (const auto& c : cases) {
        const PixelSize got = ImageDecoder::coverSize(c.source, c.target);
        EXPECT_EQ(got, c.cover) << c.source.width << "x" << c.source.height << " for " << c.target.width
                                << "x" << c.target.height << ": " << got.width << "x" << got.height;
    }
}

// Each format decodes for a 180 x 270 view to 180 x 270 pixels, keeps the poster's size in points
// and shows what the whole image shows there.
TEST(ImageDecoder, DecodesForATargetSizeToThePixelsThatCoverIt) {
    for (const char* file : {"poster.png", "poster.jpg", "poster.webp", "poster.avif"}) {
        SCOPED_TRACE(file);
        const std::string data = fixture(file);
        auto whole = ImageDecoder::decode(data);
        ASSERT_TRUE(whole);
        ImageDecoder::Request request;
        request.target = {180, 270};
        const auto r = ImageDecoder::decode(data, request);
        ASSERT_TRUE(r.image) << r.message;
        EXPECT_FALSE(r.whole);
        EXPECT_EQ(r.image->pixelWidth(), 180);
        EXPECT_EQ(r.image->pixelHeight(), 270);
        EXPECT_DOUBLE_EQ(r.image->width(), 342);
        EXPECT_NEAR(r.image->height(), 513, 1e-9);
        const double k = 342.0 / 180;
        for (auto [x, y] : {std::pair{5, 5}, {90, 70}, {90, 230}, {170, 200}, {30, 260}})
            EXPECT_PRED3(
                near, r.image->pixelAt(x, y),
                mean(*whole, int(x * k), int(y * k), int((x + 1) * k + 0.999), int((y + 1) * k + 0.999)), 16)
                << x << "," << y;

        request.target = {400, 600}; // no more pixels than the file has
        const auto all = ImageDecoder::decode(data, request);
        ASSERT_TRUE(all.image);
        EXPECT_TRUE(all.whole);
        EXPECT_EQ(all.image->pixelWidth(), 342);
    }
}

// A 657-byte JPEG that claims 16384 x 2048 pixels (128 MiB): decoded for a poster view it asks
// only for what covers the view, and fails as cut off where its scan data ends; decoded whole it
// is refused before any pixel buffer exists.
TEST(ImageDecoder, DecodingMemoryFollowsTheTargetWhateverTheFileSays) {
    std::string tiny = fixture("quad.jpg");
    const auto sof = tiny.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    tiny[sof + 5] = char(2048 >> 8), tiny[sof + 6] = char(2048 & 255);
    tiny[sof + 7] = char(16384 >> 8), tiny[sof + 8] = char(16384 & 255);
    ASSERT_EQ(ImageDecoder::sizeOf(tiny), (PixelSize{16384, 2048}));

    const std::size_t limit = 64u << 20;
    std::size_t asked = 0;
    ImageDecoder::Request request;
    request.admit = [&](std::size_t bytes) {
        asked = bytes;
        return bytes <= limit;
    };
    auto r = ImageDecoder::decode(tiny, request);
    EXPECT_EQ(r.failure, Failure::TooLarge);
    EXPECT_GE(asked, std::size_t(16384) * 2048 * 4);

    request.target = {180, 270};
    r = ImageDecoder::decode(tiny, request);
    EXPECT_EQ(r.failure, Failure::Truncated) << r.message;
    EXPECT_LE(asked, limit);
    EXPECT_GT(asked, 0u);
}

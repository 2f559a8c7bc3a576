/*
 * Checks images through PNG files and bytes: pixels and scale survive a round trip, broken or
 * oversized data gives nothing, and a bundle lookup picks the file for the scale asked for.
 */
#include "platform/gfx/Image.h"

#include "platform/core/Bundle.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vorn;
using vorn::gfx::Image;

TEST(Image, PngRoundTripKeepsPremultipliedPixels) {
    vorn::test::TempDir dir;
    auto img = Image::make(3, 2);
    img->mutablePixels()[0] = 0xffff0000;
    img->mutablePixels()[1] = 0x80400000; // red at half alpha, premultiplied
    // Index 5 is row 1, column 2 of a three-pixel-wide image (1 * 3 + 2), read back below as
    // pixelAt(2, 1).
    img->mutablePixels()[5] = 0xff0000ff;
    ASSERT_TRUE(img->writePng(dir.file("a@2x.png")));
    auto back = Image::fromFile(dir.file("a@2x.png"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 3);
    // The scale comes from the "@2x" in the file name, so 3 pixels make a width of 1.5.
    EXPECT_EQ(back->scale(), 2);
    EXPECT_EQ(back->width(), 1.5);
    EXPECT_EQ(back->pixelAt(0, 0), 0xffff0000u);
    EXPECT_EQ(back->pixelAt(1, 0) >> 24, 0x80u);
    // PNG stores colour without alpha multiplied in, so red is divided by alpha on writing and
    // multiplied again on reading; rounding may move it by one.
    EXPECT_NEAR(double((back->pixelAt(1, 0) >> 16) & 0xff), 0x40, 1);
    EXPECT_EQ(back->pixelAt(2, 1), 0xff0000ffu);
    EXPECT_EQ(back->source(), dir.file("a@2x.png"));
}

TEST(Image, BadBytesAndOversizedHeadersDecodeToNothing) {
    EXPECT_FALSE(Image::decode(""));
    EXPECT_FALSE(Image::decode("not an image at all, just words"));
    auto img = Image::make(4, 4);
    std::string png = img->encodePng();
    ASSERT_FALSE(png.empty());
    EXPECT_FALSE(Image::decode(png.substr(0, png.size() / 2)));
    // Width and height in the header claim 60000 x 60000.
    png[16] = 0, png[17] = 0, png[18] = char(0xea), png[19] = 0x60;
    // PNG holds both sizes as big-endian 32-bit numbers at bytes 16 to 23; 0xea60 is 60000.
    png[20] = 0, png[21] = 0, png[22] = char(0xea), png[23] = 0x60;
    EXPECT_FALSE(Image::decode(png));
    EXPECT_FALSE(Image::fromFile("/nonexistent/x.png"));
}

TEST(Image, NamedImageInABundlePrefersTheScale) {
    vorn::test::TempDir dir;
    Image::make(2, 2)->writePng(dir.file("mark.png"));
    Image::make(4, 4)->writePng(dir.file("mark@2x.png"));
    core::Bundle bundle(dir.path());
    EXPECT_EQ(Image::named(bundle, "mark")->pixelWidth(), 2);
    auto two = Image::named(bundle, "mark", 2);
    EXPECT_EQ(two->pixelWidth(), 4);
    // Four pixels at scale 2 measure 2, the same as the plain image.
    EXPECT_EQ(two->width(), 2);
    EXPECT_FALSE(Image::named(bundle, "missing"));
    EXPECT_FALSE(Image::named(bundle, "../mark"));
}

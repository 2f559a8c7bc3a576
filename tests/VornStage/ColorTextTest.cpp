/*
 * Runs tables of texts and numbers through the colour readers and compares the four components one
 * by one. A text may be no colour at all, which the tables write as an empty optional, whereas
 * argbColor always gives a colour and answers clear for what it cannot read. Each text goes
 * through both text readers, which have to agree.
 */
#include "VornStage/ColorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vorn::argbColor;
using vorn::colorFromHeroHex;
using vorn::colorFromHex;
using Color = vorn::gfx::Color;

namespace {

struct TextCase {
    const char* text;
    std::optional<Color> color;
};

// Found by the test library through the argument's type, so a failing case is shown by its text.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kOrange{1, 122.0 / 255, 26.0 / 255, 1};
// Hex 80 is 128, so the alpha is 128 / 255, about 0.502, and not exactly one half.
constexpr Color kOrangeHalf{1, 122.0 / 255, 26.0 / 255, 128.0 / 255};

class ColorTextCases : public testing::TestWithParam<TextCase> {};

TEST_P(ColorTextCases, ReadsOnlyWhatIsAColour) {
    const auto& c = GetParam();
    auto color = colorFromHex(c.text);
    // Asserted first, because the comparisons below read both optionals.
    ASSERT_EQ(color.has_value(), c.color.has_value());
    EXPECT_EQ(colorFromHeroHex(c.text), color);
    if (!color) return;
    EXPECT_DOUBLE_EQ(color->red, c.color->red);
    EXPECT_DOUBLE_EQ(color->green, c.color->green);
    EXPECT_DOUBLE_EQ(color->blue, c.color->blue);
    EXPECT_DOUBLE_EQ(color->alpha, c.color->alpha);
}

// Three digits are doubled, so F7A reads as FF, 77, AA, or 255, 119, 170. With eight digits the
// alpha comes last: 80FF7A1A has red 128 and alpha 26. Spaces, tabs and wide spaces around the
// text are dropped, but a newline is not. A sign takes the place of one digit: +FFFFF is 0FFFFF
// with red 15, and a minus is accepted only before zero.
INSTANTIATE_TEST_SUITE_P(
    Hex, ColorTextCases,
    testing::Values(TextCase{"#FFF", kWhite}, TextCase{"FFF", kWhite}, TextCase{"  #ffffff\t", kWhite},
                    TextCase{"\u00A0#ffffff\u3000", kWhite}, TextCase{"#FFF\n", std::nullopt},
                    TextCase{"\n#FFF", std::nullopt}, TextCase{"#FF7A1A", kOrange},
                    TextCase{"FF7A1A80", kOrangeHalf}, TextCase{"#FF7A1A80", kOrangeHalf},
                    TextCase{"80FF7A1A", Color{128.0 / 255, 1, 122.0 / 255, 26.0 / 255}},
                    TextCase{"#F7A", Color{1, 119.0 / 255, 170.0 / 255, 1}}, TextCase{"#FFFF", std::nullopt},
                    TextCase{"#FFFFF", std::nullopt}, TextCase{"#FFFFFFF", std::nullopt},
                    TextCase{"##FFFFFF", std::nullopt}, TextCase{"#FFGFFF", std::nullopt},
                    TextCase{"", std::nullopt}, TextCase{"#", std::nullopt},
                    TextCase{"-00000", Color{0, 0, 0, 1}}, TextCase{"-00001", std::nullopt},
                    TextCase{"+FFFFF", Color{15.0 / 255, 1, 1, 1}}, TextCase{"++FFFF", std::nullopt},
                    TextCase{"+", std::nullopt}, TextCase{"FF FF FF", std::nullopt},
                    // Six characters, not six bytes: é counts once and is no digit.
                    TextCase{"FFFFF\u00E9", std::nullopt}, TextCase{"\xFF\xFF\xFF", std::nullopt}));

// The numbers are picked out of the text in order: three are needed, the fourth is the alpha and
// the rest is ignored. In "rgb(-51,1e2,.5,5.,9)" they are 51, 1, 2 and .5, then 5. and 9, which go
// unused. A lone dot is skipped, but two dots within a number spoil the text.
INSTANTIATE_TEST_SUITE_P(
    Rgb, ColorTextCases,
    testing::Values(TextCase{"rgb(255,255,255)", kWhite}, TextCase{"rgb(255,255)", std::nullopt},
                    TextCase{"rgba(0,0,0,0.6)", Color{0, 0, 0, 0.6}},
                    // 60 is taken as the alpha itself (held to 1), not as 60 / 255.
                    TextCase{"rgba(0,0,0,60)", Color{0, 0, 0, 1}},
                    TextCase{"rgba(255, 122, 26, 0.5)", Color{1, 122.0 / 255, 26.0 / 255, 0.5}},
                    TextCase{"RGB(255,255,255)", std::nullopt}, TextCase{"RGBA(0,0,0,0.6)", std::nullopt},
                    // A minus sign and an exponent letter cut, so no number is negative.
                    TextCase{"rgb(-51,1e2,.5,5.,9)", Color{51.0 / 255, 1.0 / 255, 2.0 / 255, 0.5}},
                    TextCase{"rgb(1..2, 3, 4)", std::nullopt},
                    TextCase{"rgb(. , 1, 2, 3)", Color{1.0 / 255, 2.0 / 255, 3.0 / 255, 1}},
                    TextCase{"  rgb 10 20 30", Color{10.0 / 255, 20.0 / 255, 30.0 / 255, 1}}));

TEST(ColorText, RgbNumbersTooLongForADoubleStayDefined) {
    // 400 nines exceed the largest double, about 1.8e308, and end up held to 1. The second number
    // is too small for a double and becomes 0.
    std::string huge = "rgb(" + std::string(400, '9') + ",0." + std::string(400, '0') + "1,0)";
    EXPECT_EQ(colorFromHex(huge), (Color{1, 0, 0, 1}));
}

struct NumberCase {
    std::optional<double> number;
    Color color;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    if (c.number)
        *os << *c.number;
    else
        *os << "none";
}

class ArgbColorCases : public testing::TestWithParam<NumberCase> {};

TEST_P(ArgbColorCases, ReadsAlphaRedGreenBlue) {
    const auto& c = GetParam();
    auto color = argbColor(c.number);
    EXPECT_DOUBLE_EQ(color.red, c.color.red);
    EXPECT_DOUBLE_EQ(color.green, c.color.green);
    EXPECT_DOUBLE_EQ(color.blue, c.color.blue);
    EXPECT_DOUBLE_EQ(color.alpha, c.color.alpha);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr Color kClear{0, 0, 0, 0};

// The fraction is cut off first, then the low 32 bits are read as alpha, red, green and blue. So
// 255.9 is 000000FF, blue with alpha 0; -1 has all bits set and is opaque white; -0.9 is 0. The
// 64-bit minimum has only zeros in its low half, and 2 to the power of 63, the infinities and NaN
// have no 64-bit integer value: all of them give clear.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ArgbColorCases,
    testing::Values(NumberCase{std::nullopt, kClear}, NumberCase{double(0xFF0000FF), Color{0, 0, 1, 1}},
                    NumberCase{double(0x00FF0000), Color{1, 0, 0, 0}}, NumberCase{-1, Color{1, 1, 1, 1}},
                    NumberCase{255.9, Color{0, 0, 1, 0}}, NumberCase{-0.9, kClear},
                    // Bits above 31 are ignored.
                    NumberCase{double(0x1FF00FF00LL), Color{0, 1, 0, 1}},
                    NumberCase{-9223372036854775808.0, kClear}, NumberCase{9223372036854775808.0, kClear},
                    NumberCase{kInf, kClear}, NumberCase{-kInf, kClear},
                    NumberCase{std::numeric_limits<double>::quiet_NaN(), kClear}));

} // namespace

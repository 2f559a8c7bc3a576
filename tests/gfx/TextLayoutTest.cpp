/*
 * Checks text measurement against Pango itself rather than against fixed numbers, so the results
 * hold for whatever system font is installed. One helper measures a string directly with Pango,
 * another builds a layout from text, a line limit and a font, and the tests compare the two.
 * Further tests cover paragraph line heights, runs, kerning, justification, and empty or broken
 * input.
 */
#include "platform/gfx/TextLayout.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cmath>

using namespace vorn::gfx;

namespace {

// Long enough to need at least three lines at a width of 150, which the wrapping test relies on.
const char* sentence = "The quick brown fox jumps over the lazy dog near the riverbank";

// The logical size Pango itself gives the text in the font, wrapped at a width (none: -1).
Size pangoSize(const std::string& text, const Font& font, double width) {
    PangoContext* ctx = pango_font_map_create_context(pango_cairo_font_map_get_default());
    cairo_font_options_t* o = cairo_font_options_create();
    // Hinted metrics and rounded glyph positions would snap advances to whole pixels, and the sums
    // would miss the 0.01 tolerance used by the tests.
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(ctx, o);
    cairo_font_options_destroy(o);
    pango_context_set_round_glyph_positions(ctx, FALSE);
    PangoLayout* layout = pango_layout_new(ctx);
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, font.family().c_str());
    pango_font_description_set_weight(d, static_cast<PangoWeight>(font.numericWeight()));
    // An absolute size is in device units, so the resolution set for the font map does not scale
    // it as it would a size in points.
    pango_font_description_set_absolute_size(d, font.pointSize() * PANGO_SCALE);
    pango_layout_set_font_description(layout, d);
    pango_layout_set_text(layout, text.c_str(), -1);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // Pango counts in units of 1/PANGO_SCALE, and a width of -1 turns wrapping off.
    pango_layout_set_width(layout, width > 0 ? int(width * PANGO_SCALE) : -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    // The layout keeps its own copy of the description and its own reference to the context, so
    // all three are released here.
    pango_font_description_free(d);
    g_object_unref(layout);
    g_object_unref(ctx);
    return {logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
}

// A line limit of 0 means no limit; the font applies to runs that bring none of their own.
TextLayout make(const AttributedString& text, int lines, Font font = Font::system(16)) {
    TextLayout t;
    TextStyle style;
    style.font = font;
    style.numberOfLines = lines;
    t.setStyle(style);
    t.setText(text);
    return t;
}

} // namespace

TEST(TextLayout, OneLineFitsTheTextsOwnWidthWhateverTheSize) {
    const Font font = Font::system(16, FontWeight::Bold);
    TextLayout t = make(AttributedString(sentence), 1, font);
    const Size pango = pangoSize(sentence, font, -1);
    // With a single line the offered width changes nothing, neither zero, nor one too narrow, nor
    // one far too wide.
    for (double width : {0.0, 50.0, 1e9}) {
        const Size s = t.sizeThatFits({width, 10});
        EXPECT_NEAR(s.width, pango.width, 0.01) << width;
        EXPECT_NEAR(s.height, pango.height, 0.01) << width;
    }
    EXPECT_EQ(t.lineCount(50), 1);
}

TEST(TextLayout, SeveralLinesWrapAtTheWidthUpToTheLimit) {
    const Font font = Font::system(16);
    const double lineH = pangoSize("x", font, -1).height;
    TextLayout all = make(AttributedString(sentence), 0, font);
    // A height of 0 does not cut the text: the result is as tall as all the wrapped lines.
    const Size wrapped = all.sizeThatFits({150, 0});
    const Size pango = pangoSize(sentence, font, 150);
    EXPECT_NEAR(wrapped.width, pango.width, 0.01);
    EXPECT_NEAR(wrapped.height, pango.height, 0.01);
    EXPECT_LE(wrapped.width, 150);
    const int lines = all.lineCount(150);
    EXPECT_GE(lines, 3);
    // The loose tolerance allows for small differences between the height of one measured line and
    // its share in a paragraph.
    EXPECT_NEAR(wrapped.height, lines * lineH, 0.5);

    TextLayout two = make(AttributedString(sentence), 2, font);
    EXPECT_EQ(two.lineCount(150), 2);
    EXPECT_NEAR(two.sizeThatFits({150, 1000}).height, 2 * lineH, 0.5);
    EXPECT_TRUE(two.isTruncated({150, 1000}));
    EXPECT_FALSE(all.isTruncated({150, 1000}));
    // Room for one and a half lines holds one whole line, so text that fits by width and line
    // limit still counts as truncated.
    EXPECT_TRUE(all.isTruncated({150, lineH * 1.5})); // the height cuts it to one line
}

TEST(TextLayout, ParagraphLineHeightsHoldEachLine) {
    ParagraphStyle para;
    para.minimumLineHeight = 30;
    para.maximumLineHeight = 30;
    para.lineBreakMode = LineBreakMode::TruncateTail;
    TextLayout tall = make(AttributedString(sentence, {Font::system(12), {}, {}, para}), 0);
    const int lines = tall.lineCount(120);
    // Minimum and maximum are both 30, so the height is exactly 30 times the line count, although
    // a 12-point line would be lower.
    EXPECT_NEAR(tall.sizeThatFits({120, 0}).height, 30.0 * lines, 0.01);
    para.minimumLineHeight = 0;
    // Now the maximum works alone and squeezes the lines below their natural height.
    para.maximumLineHeight = 10;
    TextLayout tight = make(AttributedString(sentence, {Font::system(12), {}, {}, para}), 0);
    EXPECT_NEAR(tight.sizeThatFits({120, 0}).height, 10.0 * tight.lineCount(120), 0.01);
}

TEST(TextLayout, RunsKernAndJustify) {
    const Font font = Font::system(14);
    AttributedString runs;
    runs.append("Name", {Font::system(15, FontWeight::Medium), Color::whiteColor(), {}, {}});
    runs.append("  as ", {Font::system(13, FontWeight::Semibold), {}, {}, {}});
    runs.append("Role", {});
    EXPECT_EQ(runs.string(), "Name  as Role");
    // The runs without a font, such as "Role", take the one from the layout's style.
    const double plain = make(runs, 1, font).sizeThatFits({}).width;
    EXPECT_GT(plain, 0);

    TextLayout loose = make(AttributedString("MUTED", {{}, {}, 2.0, {}}), 1, font);
    TextLayout tight = make(AttributedString("MUTED"), 1, font);
    // Five letters have four gaps, so a kern of 2 widens the text by 8, not 10.
    EXPECT_NEAR(loose.sizeThatFits({}).width - tight.sizeThatFits({}).width, 4 * 2.0,
                0.5); // between the 5 letters

    ParagraphStyle justified;
    justified.alignment = TextAlignment::Justified;
    TextLayout j = make(AttributedString(sentence, {{}, {}, {}, justified}), 0, font);
    EXPECT_NEAR(j.sizeThatFits({200, 0}).width, 200, 0.5); // full lines stretch to the width
}

TEST(TextLayout, EmptyAndBrokenTextIsSafe) {
    TextLayout empty = make(AttributedString(), 0);
    // Empty text takes no room at all, not even the height of one line.
    EXPECT_EQ(empty.sizeThatFits({100, 100}), (Size{0, 0}));
    EXPECT_EQ(empty.lineCount(100), 0);
    // The literal is split because a hex escape takes in all the hex digits that follow, and "cd"
    // would become part of \xfe.
    TextLayout broken = make(AttributedString(std::string("ab\xff\xfe"
                                                          "cd")),
                             1);
    EXPECT_GT(broken.sizeThatFits({}).width, 0);
    // An enormous font size and a NaN kern must still give a positive width, even when the size
    // offered is not finite.
    TextLayout huge = make(AttributedString("x", {Font::system(1e300), {}, NAN, {}}), 1);
    EXPECT_GT(huge.sizeThatFits({NAN, INFINITY}).width, 0);
}

/*
 * Checks how labels measure and draw their text. Measured sizes are compared with those Pango
 * gives directly for the same font and width, and drawn text is judged from rendered pixels. Those
 * tests draw in red, so that the helpers can find the columns the ink reaches and count the dots
 * of an ellipsis.
 */
#include "platform/ui/Label.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/ui/Compositor.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cmath>

using namespace vorn;
using namespace vorn::ui;

namespace {

const char* words = "Cast and crew of a long running show about the sea";

// The logical size Pango itself gives the text in the font, wrapped at a width (none: -1).
gfx::Size pangoSize(const std::string& text, const gfx::Font& font, double width) {
    // Metric hinting and glyph rounding are both turned off on this context, so sizes come out
    // fractional. With either left on, the 0.01 tolerance of the comparison could fail through
    // rounding alone.
    PangoContext* ctx = pango_font_map_create_context(pango_cairo_font_map_get_default());
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(ctx, o);
    cairo_font_options_destroy(o);
    pango_context_set_round_glyph_positions(ctx, FALSE);
    PangoLayout* layout = pango_layout_new(ctx);
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, font.family().c_str());
    pango_font_description_set_weight(d, static_cast<PangoWeight>(font.numericWeight()));
    pango_font_description_set_style(d, font.isItalic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // An absolute size is in device units, not points, so the resolution of the font map doesn't
    // enter into it.
    pango_font_description_set_absolute_size(d, font.pointSize() * PANGO_SCALE);
    pango_layout_set_font_description(layout, d);
    pango_layout_set_text(layout, text.c_str(), -1);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // Pango takes widths in its own units, 1024 to the pixel, so 160 becomes 163840; -1 turns
    // wrapping off.
    pango_layout_set_width(layout, width > 0 ? int(width * PANGO_SCALE) : -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    // The layout took its own copy of the description, so this one is freed here. The layout and
    // the context are reference-counted objects and are released with unref.
    pango_font_description_free(d);
    g_object_unref(layout);
    g_object_unref(ctx);
    return {logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
}

// A label that keeps its text clear of an inset, as padded chips do.
class Padded : public Label {
public:
    // In the order top, left, bottom, right.
    gfx::EdgeInsets inset;
    // Only the rectangle handed on is smaller, so truncation happens at the inset edge and not at
    // the label's own.
    void drawText(gfx::GraphicsContext& ctx, const gfx::Rect& rect) override {
        Label::drawText(ctx, rect.inset(inset));
    }
    // Measures the bare text, then adds the insets back. Rounding up keeps the result from being a
    // fraction of a point too narrow for the text.
    gfx::Size sizeThatFits(gfx::Size size) const override {
        const gfx::Size s = Label::sizeThatFits(size);
        return {std::ceil(s.width + inset.left + inset.right),
                std::ceil(s.height + inset.top + inset.bottom)};
    }
};

// Columns of the image where some pixel is mostly red.
std::pair<int, int> redColumns(const gfx::Image& img) {
    // Both stay -1 if the image has no red column.
    int first = -1, last = -1;
    for (int x = 0; x < img.pixelWidth(); ++x)
        for (int y = 0; y < img.pixelHeight(); ++y) {
            const auto c = gfx::Color::fromPremultipliedArgb(img.pixelAt(x, y));
            if (c.alpha > 0.5 && c.red > 0.8 && c.green < 0.3) {
                if (first < 0) first = x;
                last = x;
                // One red pixel is enough for the column, so the remaining rows are skipped.
                break;
            }
        }
    return {first, last};
}

// The dots at the end of a red line of text: runs of columns, leftwards from `last`, whose red ink
// lies only in the lowest rows of the line's ink (as dots on the baseline do, unlike letters).
int ellipsisDots(const gfx::Image& img, int last) {
    // The same test as in redColumns, so the last column found there counts as inked here too.
    auto inked = [&](int x, int y) {
        const auto c = gfx::Color::fromPremultipliedArgb(img.pixelAt(x, y));
        return c.alpha > 0.5 && c.red > 0.8 && c.green < 0.3;
    };
    // Rows are visited downwards, so the final assignment leaves the lowest inked row.
    int bottom = -1;
    for (int y = 0; y < img.pixelHeight(); ++y)
        for (int x = 0; x <= last; ++x)
            if (inked(x, y)) bottom = y;
    int dots = 0;
    bool inDot = false;
    for (int x = last; x >= 0; --x) {
        int top = -1;
        for (int y = 0; y < img.pixelHeight() && top < 0; ++y)
            if (inked(x, y)) top = y;
        // With the lowest ink in row 30, a column whose ink starts in row 24 or below can belong
        // to a dot; one starting in row 23 or above ends the count.
        if (top >= 0 && top < bottom - 6) break; // a letter
        // A dot counts once, at its rightmost column; an empty column resets the flag for the
        // next.
        if (top >= 0 && !inDot) ++dots;
        inDot = top >= 0;
    }
    return dots;
}

} // namespace

TEST(Label, FitsAsPangoMeasuresForOneAndSeveralLines) {
    struct Case {
        int lines;
        double width;
    };
    const gfx::Font font = gfx::Font::system(15, gfx::FontWeight::Heavy).withItalic();
    const double lineH = pangoSize("x", font, -1).height;
    // A line count of 0 sets no limit.
    for (const Case& c : {Case{1, 80}, Case{0, 160}, Case{2, 160}, Case{3, 1000}}) {
        auto label = Label::make();
        label->setFont(font);
        label->setNumberOfLines(c.lines);
        label->setText(words);
        // The height passed in is no limit: the heights expected below are those of the whole
        // text.
        const gfx::Size got = label->sizeThatFits({c.width, 10});
        // A single-line label is expected to report its natural width even when offered only 80
        // points, hence the measurement without wrapping.
        const gfx::Size pango = pangoSize(words, font, c.lines == 1 ? -1 : c.width);
        if (c.lines == 2) {
            // Cut to two lines, the second one truncated within the width.
            EXPECT_LE(got.width, c.width);
            EXPECT_NEAR(got.height, 2 * lineH, 0.5);
        } else {
            EXPECT_NEAR(got.width, pango.width, 0.01) << c.lines;
            EXPECT_NEAR(got.height, pango.height, 0.01) << c.lines;
        }
    }
    auto empty = Label::make();
    // Without text the label takes no room at all, not even the height of a line.
    EXPECT_EQ(empty->sizeThatFits({100, 100}), (gfx::Size{0, 0}));
}

TEST(Label, PlainAndAttributedText) {
    auto label = Label::make();
    gfx::AttributedString a("Bold", {gfx::Font::system(12, gfx::FontWeight::Bold), {}, {}, {}});
    a.append(" and plain");
    label->setAttributedText(a);
    EXPECT_EQ(label->text(), "Bold and plain");
    label->setText("Plain");
    // Setting plain text drops the attributed text. The checks after it pin the defaults of a new
    // label.
    EXPECT_FALSE(label->attributedText());
    EXPECT_EQ(label->numberOfLines(), 1);
    EXPECT_EQ(label->lineBreakMode(), gfx::LineBreakMode::TruncateTail);
    EXPECT_FALSE(label->isUserInteractionEnabled());
}

TEST(Label, DrawsItsColourInsideTheInsetAndTheBounds) {
    auto root = View::make({0, 0, 200, 40});
    auto label = std::make_shared<Padded>();
    // Leaves the text 30 to 140 of the label's 150 points. The lower limit on the last column
    // shows that the text fills that space instead of stopping early.
    label->inset = {0, 30, 0, 10};
    label->setText("WWWWWWWWWWWWWWWWWWWWWWWW"); // far wider than the label: truncated
    label->setTextColor(gfx::Color::rgba(1, 0, 0));
    label->setFont(gfx::Font::system(20, gfx::FontWeight::Bold));
    label->setFrame({0, 0, 150, 40});
    root->addSubview(label);
    auto img = Compositor::render(*root, 1);
    const auto [first, last] = redColumns(*img);
    EXPECT_GE(first, 30);
    EXPECT_LE(last, 140);
    EXPECT_GT(last, 100);
    EXPECT_EQ(ellipsisDots(*img, last), 3) << "the cut text ends in an ellipsis";
    const gfx::Size fit = label->sizeThatFits({0, 0});
    // The qualified call skips the override and measures the bare text; 40 is the left and right
    // insets together.
    EXPECT_EQ(fit.width, std::ceil(label->Label::sizeThatFits({0, 0}).width + 40));
}

TEST(Label, LetterSpacedTextAtItsOwnFittingSizeIsNotCut) {
    // Small chips with letter spacing: the text measured for the chip must draw whole in it.
    for (const char* text : {"2021", "MUTED", "4K HDR"}) {
        // A width of 0 means the label's own fitting width. Both labels start at x = 0 with the
        // same text, so a cut or an ellipsis in the fitted one would change its red columns.
        auto draw = [&](double width) {
            auto root = View::make({0, 0, 120, 20});
            auto label = Label::make();
            gfx::TextAttributes a{
                gfx::Font::system(7, gfx::FontWeight::Semibold), gfx::Color::rgba(1, 0, 0), {}, {}};
            a.kern = 0.4;
            label->setAttributedText(gfx::AttributedString(text, a));
            const gfx::Size fit = label->sizeThatFits({0, 0});
            label->setFrame({0, 0, width > 0 ? width : fit.width, fit.height});
            root->addSubview(label);
            // Scale 4 makes a quarter of a point one pixel, so even a small loss at the edge
            // shows.
            return Compositor::render(*root, 4);
        };
        auto fitted = draw(0), roomy = draw(100);
        EXPECT_EQ(redColumns(*fitted), redColumns(*roomy)) << text;
    }
}

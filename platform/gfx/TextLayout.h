#pragma once

#include "platform/gfx/AttributedString.h"
#include "platform/gfx/Geometry.h"

#include <memory>

typedef struct _cairo cairo_t;

namespace vorn::gfx {

// What a run without its own attributes uses, and how the whole text breaks.
struct TextStyle {
    Font font = Font::system(17);
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::TruncateTail;
    int numberOfLines = 1; // 0: as many as the text needs
};

// Attributed text laid out with Pango: measured within a width and a number of lines, drawn into
// a rectangle. Lines wrap at words (characters where a word is longer than the width); with tail
// truncation the last visible line ends in an ellipsis. Main thread only.
class TextLayout {
public:
    TextLayout();
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;
    TextLayout(TextLayout&&) noexcept;
    TextLayout& operator=(TextLayout&&) noexcept;

    void setText(const AttributedString& text);
    void setStyle(const TextStyle& style);
    const AttributedString& text() const { return content; }
    const TextStyle& style() const { return textStyle; }

    // The size the text needs within the size: with one line the width is the text's own, however
    // wide; with more lines it wraps at the given width. The height is not limited by the given
    // height. Empty text needs (0, 0).
    Size sizeThatFits(Size within);
    // Lines the text takes within a width (after the line limit).
    int lineCount(double width);
    // Whether drawing into a rectangle of this size leaves text out.
    bool isTruncated(Size in);

    // Draws the text in the rectangle, vertically centred when it is shorter, truncating what does
    // not fit.
    void draw(cairo_t* cr, const Rect& rect);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    AttributedString content;
    TextStyle textStyle;
};

} // namespace vorn::gfx

#pragma once

#include "platform/gfx/Color.h"
#include "platform/gfx/Font.h"

#include <optional>
#include <string>
#include <vector>

namespace vorn::gfx {

enum class TextAlignment { Natural, Left, Center, Right, Justified };

// How a line that does not fit ends: wrapped at words (or characters), clipped, or truncated with
// an ellipsis at its head, tail or middle.
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
    // A line's height is its font's natural height held within these bounds; 0 leaves a side open.
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;
    bool operator==(const ParagraphStyle&) const = default;
};

// The attributes of one run; absent ones take the defaults of whoever lays the text out.
struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    std::optional<double> kern; // extra space between characters, in points
    std::optional<ParagraphStyle> paragraphStyle;
    bool operator==(const TextAttributes&) const = default;
};

// Text in runs of attributes. The paragraph style of the first run that has one applies to the whole text.
class AttributedString {
public:
    struct Run {
        std::string text; // UTF-8
        TextAttributes attributes;
        bool operator==(const Run&) const = default;
    };

    AttributedString() = default;
    explicit AttributedString(std::string text, TextAttributes attributes = {});

    AttributedString& append(std::string text, TextAttributes attributes = {});
    AttributedString& append(const AttributedString& other);

    const std::vector<Run>& runs() const { return parts; }
    std::string string() const;
    bool empty() const;
    std::optional<ParagraphStyle> paragraphStyle() const;

    bool operator==(const AttributedString&) const = default;

private:
    std::vector<Run> parts;
};

} // namespace vorn::gfx

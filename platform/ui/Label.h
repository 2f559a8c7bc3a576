#pragma once

#include "platform/gfx/AttributedString.h"
#include "platform/gfx/Font.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace vorn::gfx {
class TextLayout;
}

namespace vorn::ui {

// One or more lines of text measured and drawn with Pango. Plain text takes the label's font,
// colour and alignment; attributed text's runs bring their own and fall back to those. The text is
// drawn vertically centred in the bounds. Subclasses inset the text by overriding drawText and
// sizeThatFits.
class Label : public View {
public:
    static std::shared_ptr<Label> make(gfx::Rect frame = {});
    explicit Label(gfx::Rect frame = {});
    ~Label() override;
    const char* className() const override { return "Label"; }

    // Setting the text drops any attributed text; empty text is no text.
    const std::string& text() const { return plain; }
    void setText(std::string text);
    // Setting attributed text also sets text() to its characters.
    const std::optional<gfx::AttributedString>& attributedText() const { return attributed; }
    void setAttributedText(std::optional<gfx::AttributedString> text);

    const gfx::Font& font() const { return labelFont; }
    void setFont(const gfx::Font& f);
    const gfx::Color& textColor() const { return color; }
    void setTextColor(const gfx::Color& c);
    gfx::TextAlignment textAlignment() const { return alignment; }
    void setTextAlignment(gfx::TextAlignment a);
    // 0: as many lines as the text needs.
    int numberOfLines() const { return lines; }
    void setNumberOfLines(int n);
    gfx::LineBreakMode lineBreakMode() const { return breakMode; }
    void setLineBreakMode(gfx::LineBreakMode m);

    // The size the text needs within the size (see gfx::TextLayout::sizeThatFits).
    gfx::Size sizeThatFits(gfx::Size size) const override;
    // Draws the text in the rectangle; the label calls it with its bounds.
    virtual void drawText(gfx::GraphicsContext& ctx, const gfx::Rect& rect);
    void drawRect(gfx::GraphicsContext& ctx, const gfx::Rect& rect) override;

private:
    gfx::TextLayout& layout() const;
    void changed();

    std::string plain;
    std::optional<gfx::AttributedString> attributed;
    gfx::Font labelFont = gfx::Font::system(17);
    gfx::Color color = gfx::Color::black();
    gfx::TextAlignment alignment = gfx::TextAlignment::Natural;
    int lines = 1;
    gfx::LineBreakMode breakMode = gfx::LineBreakMode::TruncateTail;
    mutable std::unique_ptr<gfx::TextLayout> cached;
    mutable bool layoutStale = true;
};

} // namespace vorn::ui

/*
 * Keeps text and style, and lays them out only when a size or a drawing is asked for. Every setter
 * ends in changed(), which marks the layout stale, so several setters in a row cost one layout.
 * Measuring and drawing share that cached layout.
 */
#include "platform/ui/Label.h"

#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/TextLayout.h"

namespace vorn::ui {

std::shared_ptr<Label> Label::make(gfx::Rect frame) {
    return std::make_shared<Label>(frame);
}

Label::Label(gfx::Rect frame) : View(frame) {
    setUserInteractionEnabled(false);
    setOpaque(false);
}

// Defined here because the header only declares TextLayout, and destroying the unique_ptr needs
// the full type.
Label::~Label() = default;

void Label::setText(std::string text) {
    plain = std::move(text);
    attributed.reset();
    changed();
}

void Label::setAttributedText(std::optional<gfx::AttributedString> text) {
    // Must read the characters before the next line moves the text away.
    plain = text ? text->string() : std::string();
    attributed = std::move(text);
    changed();
}

void Label::setFont(const gfx::Font& f) {
    labelFont = f;
    changed();
}

void Label::setTextColor(const gfx::Color& c) {
    color = c;
    changed();
}

void Label::setTextAlignment(gfx::TextAlignment a) {
    alignment = a;
    changed();
}

void Label::setNumberOfLines(int n) {
    lines = n < 0 ? 0 : n;
    changed();
}

void Label::setLineBreakMode(gfx::LineBreakMode m) {
    breakMode = m;
    changed();
}

void Label::changed() {
    layoutStale = true;
    setNeedsDisplay();
}

gfx::TextLayout& Label::layout() const {
    if (!cached) cached = std::make_unique<gfx::TextLayout>();
    if (layoutStale) {
        cached->setStyle({labelFont, color, alignment, breakMode, lines});
        cached->setText(attributed ? *attributed : gfx::AttributedString(plain));
        layoutStale = false;
    }
    return *cached;
}

gfx::Size Label::sizeThatFits(gfx::Size size) const {
    return layout().sizeThatFits(size);
}

void Label::drawText(gfx::GraphicsContext& ctx, const gfx::Rect& rect) {
    ctx.drawText(layout(), rect);
}

void Label::drawRect(gfx::GraphicsContext& ctx, const gfx::Rect&) {
    // Uses the whole bounds, not the rectangle passed in, so the text is always placed the same
    // way.
    drawText(ctx, bounds());
}

} // namespace vorn::ui

/*
 * Turns attributed runs into one Pango layout and answers size, line count, truncation and drawing
 * from it. The setters only mark the layout dirty; the next query or draw rebuilds it with
 * build(), sets the width, line and height limits with configure() and reads the line boxes back.
 * These calls share one layout, which keeps the limits of the last configure(), so a caller must
 * configure before it reads lines. Boxes are in points, while Pango counts in units of
 * 1/PANGO_SCALE.
 */
#include "platform/gfx/TextLayout.h"

#include "platform/gfx/PangoSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn::gfx {

namespace {

// Points to Pango units: 10.5 becomes 10752. Negative values and NaN give 0, and infinity or a
// huge value gives half of G_MAXINT, which keeps the cast in range.
int pangoUnits(double points) {
    if (!std::isfinite(points)) return points > 0 ? G_MAXINT / 2 : 0;
    return static_cast<int>(std::clamp(points * PANGO_SCALE, 0.0, double(G_MAXINT / 2)));
}

// Maps 0..1 to Pango's 16-bit colour range, clamping first: 0.5 gives 32768 and 1.2 gives 65535.
guint16 channel(double v) {
    return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535));
}

// Pango needs valid UTF-8, so bad bytes are replaced with U+FFFD. That can lengthen the text, as
// one bad byte becomes three.
std::string validUtf8(const std::string& s) {
    if (g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return s;
    gchar* fixed = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
    std::string out(fixed);
    g_free(fixed);
    return out;
}

// The range is in bytes of the whole text, with the end excluded. The list takes ownership of the
// attribute, so callers must not free it.
void addAttribute(PangoAttrList* list, PangoAttribute* a, std::size_t start, std::size_t end) {
    a->start_index = static_cast<guint>(start);
    a->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, a);
}

// Modes that wrap or clip give NONE, which also tells configure() and draw() that Pango will not
// shorten the text for them.
PangoEllipsizeMode ellipsizeFor(LineBreakMode m) {
    switch (m) {
    case LineBreakMode::TruncateHead:
        return PANGO_ELLIPSIZE_START;
    case LineBreakMode::TruncateMiddle:
        return PANGO_ELLIPSIZE_MIDDLE;
    case LineBreakMode::TruncateTail:
        return PANGO_ELLIPSIZE_END;
    default:
        return PANGO_ELLIPSIZE_NONE;
    }
}

// A line's logical rectangle in points, relative to the top left of the layout.
struct LineBox {
    double x = 0, y = 0, width = 0, height = 0;
};

} // namespace

// Owns the Pango layout and what build() derived from the text. The layout is null and the other
// values are defaults until the first build(), so callers check the dirty flag before using them.
struct TextLayout::Impl {
    PangoLayout* layout = nullptr;
    bool dirty = true;
    bool empty = true;
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode breakMode = LineBreakMode::TruncateTail;
    double letterSlack = 0; // the largest letter spacing of the text, in points

    ~Impl() {
        if (layout) g_object_unref(layout);
    }

    // Joins the runs into one string and gives each run's attributes the byte range it takes
    // there. Sets no width or height; configure() must follow.
    void build(const AttributedString& text, const TextStyle& style) {
        if (layout) g_object_unref(layout);
        layout = pango_layout_new(pango::context());
        const auto para = text.paragraphStyle();
        alignment = para ? para->alignment : style.alignment;
        breakMode = para ? para->lineBreakMode : style.lineBreakMode;

        std::string all;
        PangoAttrList* attrs = pango_attr_list_new();
        double natural = 0;
        letterSlack = 0;
        for (const auto& run : text.runs()) {
            // Offsets come from the repaired piece, not from run.text, because the repair can
            // change the byte count and shift all later ranges.
            const std::string piece = validUtf8(run.text);
            const std::size_t start = all.size();
            all += piece;
            const Font& font = run.attributes.font ? *run.attributes.font : style.font;
            // The tallest font sets the natural line height that the paragraph limits are applied
            // to below.
            natural = std::max(natural, font.lineHeight());
            PangoFontDescription* desc = pango::describe(font);
            addAttribute(attrs, pango_attr_font_desc_new(desc), start, all.size());
            // The attribute holds its own copy of the description.
            pango_font_description_free(desc);
            const Color c = run.attributes.foregroundColor.value_or(style.color);
            addAttribute(attrs, pango_attr_foreground_new(channel(c.red), channel(c.green), channel(c.blue)),
                         start, all.size());
            // Pango reads an alpha of 0 as "unset"; 1 in 65535 draws nothing visible either.
            addAttribute(attrs, pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(c.alpha))),
                         start, all.size());
            if (run.attributes.kern && std::isfinite(*run.attributes.kern) && *run.attributes.kern != 0) {
                // The magnitude counts, so a kern of -3 also gives 3 points of slack. The cap
                // matches the clamp on the attribute itself.
                letterSlack = std::max(letterSlack, std::min(std::fabs(*run.attributes.kern), 1000.0));
                addAttribute(attrs,
                             pango_attr_letter_spacing_new(static_cast<int>(
                                 std::clamp(*run.attributes.kern, -1000.0, 1000.0) * PANGO_SCALE)),
                             start, all.size());
            }
        }
        empty = all.empty();
        if (para && !empty) {
            double h = natural;
            if (std::isfinite(para->maximumLineHeight) && para->maximumLineHeight > 0)
                h = std::min(h, para->maximumLineHeight);
            // Applied after the maximum, so the minimum wins a conflict: natural 20, maximum 18
            // and minimum 22 give 18, then 22. If the height ends up unchanged, no attribute is
            // added and Pango keeps its own spacing.
            if (std::isfinite(para->minimumLineHeight) && para->minimumLineHeight > 0)
                h = std::max(h, para->minimumLineHeight);
            if (h != natural)
                addAttribute(attrs, pango_attr_line_height_new_absolute(pangoUnits(h)), 0, all.size());
        }
        pango_layout_set_text(layout, all.c_str(), static_cast<int>(all.size()));
        pango_layout_set_attributes(layout, attrs);
        // The layout holds its own reference to the list.
        pango_attr_list_unref(attrs);

        switch (alignment) {
        case TextAlignment::Center:
            pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
            break;
        case TextAlignment::Right:
            pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
            break;
        // Natural and Justified both start from the left; justification is switched on separately
        // below.
        default:
            pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
            break;
        }
        pango_layout_set_justify(layout, alignment == TextAlignment::Justified);
        pango_layout_set_wrap(layout,
                              breakMode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        dirty = false;
    }

    // Lays the text out for a width (none: unwrapped) and a line limit (0: none); with a height
    // limit (points) truncation ends the text at the last line that fits.
    void configure(std::optional<double> width, int maxLines, std::optional<double> maxHeight) {
        const PangoEllipsizeMode ell = ellipsizeFor(breakMode);
        if (width && std::isfinite(*width)) {
            // Pango counts the letter spacing after a line's last letter when it decides to break
            // or ellipsize, but not in the line's width: text measured at its own width would be cut.
            pango_layout_set_width(layout, pangoUnits(std::max(0.0, *width) + letterSlack));
            pango_layout_set_ellipsize(layout, ell);
        } else {
            // A width of -1 means unwrapped: only line breaks in the text itself start a new line.
            pango_layout_set_width(layout, -1);
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
        }
        // Pango reads -1 as one line per paragraph once it ellipsizes; no limit is a height out of reach.
        int height = G_MAXINT;
        // Pango reads a negative height as a number of lines per paragraph, so a limit of 3
        // becomes -3. Without ellipsizing the limit is not passed on, and callers cut the extra
        // lines themselves.
        if (maxLines > 0 && ell != PANGO_ELLIPSIZE_NONE) height = -maxLines;
        // A height limit replaces the line limit. It is held to at least 1 because only a positive
        // value is read as a height.
        if (maxHeight && ell != PANGO_ELLIPSIZE_NONE) height = std::max(1, pangoUnits(*maxHeight));
        pango_layout_set_height(layout, height);
    }

    // Reads the boxes under the limits set last. A layout has at least one line, hence the
    // do-while.
    std::vector<LineBox> lines() const {
        std::vector<LineBox> out;
        PangoLayoutIter* it = pango_layout_get_iter(layout);
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(it, nullptr, &logical);
            out.push_back({logical.x / double(PANGO_SCALE), logical.y / double(PANGO_SCALE),
                           logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)});
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
        return out;
    }

    // The widest of the first `count` boxes, and the bottom edge of the last of them. A count
    // beyond the end takes all boxes.
    static Size extent(const std::vector<LineBox>& boxes, std::size_t count) {
        Size s;
        for (std::size_t i = 0; i < count && i < boxes.size(); ++i) {
            s.width = std::max(s.width, boxes[i].width);
            s.height = boxes[i].y + boxes[i].height;
        }
        return s;
    }
};

// The special members are defined here because unique_ptr needs the complete Impl. A moved-from
// layout has no Impl and may only be destroyed or assigned to.
TextLayout::TextLayout() : impl(std::make_unique<Impl>()) {}
TextLayout::~TextLayout() = default;
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

void TextLayout::setText(const AttributedString& text) {
    content = text;
    impl->dirty = true;
}

void TextLayout::setStyle(const TextStyle& style) {
    textStyle = style;
    impl->dirty = true;
}

Size TextLayout::sizeThatFits(Size within) {
    if (impl->dirty) impl->build(content, textStyle);
    if (impl->empty) return {};
    const int maxLines = std::max(0, textStyle.numberOfLines);
    std::optional<double> width;
    // One line, or a width that is zero, negative or not finite, is measured unwrapped.
    if (maxLines != 1 && std::isfinite(within.width) && within.width > 0) width = within.width;
    impl->configure(width, maxLines, std::nullopt);
    const auto boxes = impl->lines();
    // Pango's limit counts per paragraph and is absent without ellipsizing, so more boxes than
    // maxLines can come back: two paragraphs with a limit of 2 may give four.
    const std::size_t shown = maxLines > 0 ? std::min<std::size_t>(boxes.size(), maxLines) : boxes.size();
    return Impl::extent(boxes, shown);
}

// Uses the same width rules as sizeThatFits(), so the two agree on how the text wraps.
int TextLayout::lineCount(double width) {
    if (impl->dirty) impl->build(content, textStyle);
    if (impl->empty) return 0;
    const int maxLines = std::max(0, textStyle.numberOfLines);
    std::optional<double> w;
    if (maxLines != 1 && std::isfinite(width) && width > 0) w = width;
    impl->configure(w, maxLines, std::nullopt);
    const int count = pango_layout_get_line_count(impl->layout);
    return maxLines > 0 ? std::min(count, maxLines) : count;
}

bool TextLayout::isTruncated(Size in) {
    if (impl->dirty) impl->build(content, textStyle);
    if (impl->empty) return false;
    const int maxLines = std::max(0, textStyle.numberOfLines);
    // Measured without limits first, since an ellipsized line would report its shortened width.
    impl->configure(std::nullopt, 0, std::nullopt);
    const Size natural = Impl::extent(impl->lines(), ~std::size_t{0});
    // One line loses text when it is too wide, or when a line break in the text starts a second
    // one. The height plays no part here.
    if (maxLines == 1) return natural.width > in.width + 0.01 || impl->lines().size() > 1;
    // Wrapped at the width without a line limit, so that the boxes cover the whole text and can be
    // compared with what fits.
    impl->configure(in.width, 0, std::nullopt);
    const auto boxes = impl->lines();
    std::size_t fit = 0;
    // Half a point of tolerance absorbs rounding: three lines of 20 points still fit a height of
    // 59.6.
    for (const auto& b : boxes)
        if (b.y + b.height <= in.height + 0.5) ++fit;
    if (maxLines > 0) fit = std::min<std::size_t>(fit, maxLines);
    return fit < boxes.size();
}

void TextLayout::draw(cairo_t* cr, const Rect& rect) {
    if (impl->dirty) impl->build(content, textStyle);
    // Written as negated comparisons so that NaN sizes are refused too.
    if (impl->empty || !cr || !(rect.width() > 0) || !(rect.height() > 0)) return;
    const int maxLines = std::max(0, textStyle.numberOfLines);
    const bool truncates = ellipsizeFor(impl->breakMode) != PANGO_ELLIPSIZE_NONE;
    double dx = 0;
    if (maxLines == 1 && !truncates) {
        // One clipped line: laid out unwrapped and placed by hand.
        impl->configure(std::nullopt, 1, std::nullopt);
        const double w = Impl::extent(impl->lines(), 1).width;
        // Text wider than the rectangle gives a negative offset: 140 points centred in 100 start
        // at -20, and the clip cuts both ends equally.
        if (impl->alignment == TextAlignment::Center) dx = (rect.width() - w) / 2;
        if (impl->alignment == TextAlignment::Right) dx = rect.width() - w;
    } else {
        impl->configure(rect.width(), maxLines, std::nullopt);
    }
    auto boxes = impl->lines();
    std::size_t shown = maxLines > 0 ? std::min<std::size_t>(boxes.size(), maxLines) : boxes.size();
    std::size_t fit = 0;
    for (std::size_t i = 0; i < shown; ++i)
        if (boxes[i].y + boxes[i].height <= rect.height() + 0.5) fit = i + 1;
    // The first line is drawn even when it is too tall; the clip then cuts it.
    fit = std::max<std::size_t>(fit, 1);
    // With lines of 20 points and a height of 50, two fit, so the layout is limited to 40.25
    // points. The small excess keeps rounding from losing the second line.
    if (fit < boxes.size() && truncates) {
        // Let Pango end the last line that fits with the ellipsis.
        impl->configure(rect.width(), 0, boxes[fit - 1].y + boxes[fit - 1].height + 0.25);
        // The second configure() changed the lines, so the old boxes no longer describe the
        // layout.
        boxes = impl->lines();
        shown = std::min(fit, boxes.size());
    } else {
        shown = fit;
    }
    const Size used = Impl::extent(boxes, shown);
    // Centres shorter text: 40 points in 50 start 5 down. Taller text starts at the top.
    const double dy = std::max(0.0, (rect.height() - used.height) / 2);
    cairo_save(cr);
    cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
    cairo_clip(cr);
    // Pango draws the whole layout, so a second clip, intersected with the first, hides the lines
    // after the last shown one.
    if (shown < boxes.size()) {
        cairo_rectangle(cr, rect.minX(), rect.minY() + dy, rect.width(), used.height);
        cairo_clip(cr);
    }
    cairo_move_to(cr, rect.minX() + dx, rect.minY() + dy);
    pango_cairo_show_layout(cr, impl->layout);
    cairo_restore(cr);
}

} // namespace vorn::gfx

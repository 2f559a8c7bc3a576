/*
 * Builds one hero page from a model record by emptying the given layer and adding freshly made
 * views at computed positions. The airing pill comes first, then the model's kind decides: a
 * search line or a person layout ends the work there, while other kinds go on to the title or logo
 * and then down a vertical cursor through episode, chip rows, overview and credits. The builder's
 * colours, size and inset are read during the build and not changed by it, so they must be set
 * before the call. A logo's load result may arrive later and then rearranges the title area by
 * itself.
 */
#include "VornStage/HeroLayerBuilder.h"

#include "VornStage/AppFont.h"
#include "VornStage/ColorText.h"
#include "VornStage/TextCase.h"
#include "platform/core/Url.h"
#include "platform/gfx/AttributedString.h"
#include "platform/images/ImageViewLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vorn {

namespace {

constexpr double kMargin = 24;
// The logo box shapes the layout even without a logo: title, bar and library chip end at or just
// above its bottom edge, and everything further down starts from there. With a top inset of 18
// that edge lies at 18 + 80 = 98.
constexpr double kLogoWidth = 220;
constexpr double kLogoHeight = 80;

// Leans a label's text to the right like an italic.
const gfx::AffineTransform kSlant{1, 0, -0.22, 1, 0, 0};

gfx::Font bold(double size) {
    return appFont(size, 700);
}
gfx::Font medium(double size) {
    return appFont(size, 500);
}
gfx::Font regular(double size) {
    return appFont(size, 400);
}

// An absent text and an empty one count the same, so neither gets a view or takes up room in the
// layout.
bool present(const std::optional<std::string>& text) {
    return text && !text->empty();
}

void addTextShadow(ui::View& view) {
    const auto& layer = view.layer();
    layer->setShadowColor(gfx::Color::black());
    layer->setShadowOpacity(0.9);
    layer->setShadowRadius(3);
    layer->setShadowOffset({0, 1});
}

// The label comes back without a frame or a parent; the caller has to size it, place it and add
// it.
std::shared_ptr<ui::Label> makeLabel(std::string text, const gfx::Font& font, const gfx::Color& color,
                                     int lines) {
    auto label = ui::Label::make();
    label->setText(std::move(text));
    label->setFont(font);
    label->setTextColor(color);
    label->setNumberOfLines(lines);
    label->setLineBreakMode(gfx::LineBreakMode::TruncateTail);
    return label;
}

// Callers pass half the height as the radius, which rounds the ends fully: 2 for a bar of 4
// points, 1.5 for one of 3.
std::shared_ptr<ui::View> makeBar(double w, double h, const gfx::Color& color, double radius) {
    auto bar = ui::View::make({0, 0, w, h});
    bar->setBackgroundColor(color);
    bar->layer()->setCornerRadius(radius);
    return bar;
}

// Text of unlimited lines at 18 points a line, cut with an ellipsis where it runs out of room.
std::shared_ptr<ui::Label> makeOverview(const std::string& text, const gfx::Color& color,
                                        gfx::TextAlignment alignment) {
    gfx::ParagraphStyle style;
    style.alignment = alignment;
    style.lineBreakMode = gfx::LineBreakMode::TruncateTail;
    // Equal minimum and maximum pin each line to 18 points whatever the font's own height, so five
    // lines need 90. The callers' smallest overview height of 18 is therefore one full line.
    style.minimumLineHeight = 18;
    style.maximumLineHeight = 18;
    gfx::TextAttributes attributes;
    attributes.font = medium(12);
    attributes.foregroundColor = color;
    attributes.paragraphStyle = style;
    auto label = ui::Label::make();
    label->setNumberOfLines(0);
    label->setAttributedText(gfx::AttributedString(text, attributes));
    return label;
}

// Moves a view, whatever its transform, so that its frame starts at the point.
void moveFrameOrigin(ui::View& view, gfx::Point origin) {
    const gfx::Rect f = view.frame();
    view.setFrame({origin, f.size});
}

// A row of chips whose top edge is 8 points under the cursor; answers how far it moves the cursor.
double addChipRow(ui::View& layer, const std::vector<HeroChipRecord>& records, double y) {
    double x = kMargin;
    double tallest = 0;
    for (const HeroChipRecord& record : records) {
        auto label = HeroLayerBuilder::chip(record, 8.5);
        // Works with bounds and centre because an italic chip already carries the slant, and its
        // frame would be wider than the chip itself. With y at 98, a first chip of 40 by 16 gets
        // its centre at (44, 114) and so covers 24 to 64 across and 106 to 122 down.
        const gfx::Size size = label->bounds().size;
        label->setCenter({x + size.width / 2, y + 8 + size.height / 2});
        layer.addSubview(label);
        x += size.width + 8;
        tallest = std::max(tallest, size.height);
    }
    // The 8 is the gap above the row, so adding the result to the cursor lands on the bottom of
    // the tallest chip: 98 + 16 + 8 = 122. A second row then starts at 130.
    return tallest + 8;
}

} // namespace

// A text that colorFromHeroHex cannot read falls back to white, as it does for the primary colour;
// the secondary colour falls back to gray.
gfx::Color HeroLayerBuilder::textColor() const {
    return colorFromHeroHex(colors.text).value_or(gfx::Color::whiteColor());
}

gfx::Color HeroLayerBuilder::primaryColor() const {
    return colorFromHeroHex(colors.primary).value_or(gfx::Color::whiteColor());
}

gfx::Color HeroLayerBuilder::secondaryColor() const {
    return colorFromHeroHex(colors.textSecondary).value_or(gfx::Color::gray());
}

std::shared_ptr<ui::View> HeroLayerBuilder::build(const std::shared_ptr<ui::View>& layer,
                                                  const std::optional<HeroModelRecord>& model) const {
    if (!layer) return nullptr;
    // Loops over a copy of the list, because removing a view changes the layer's own list during
    // the loop.
    for (auto& view : std::vector<std::shared_ptr<ui::View>>(layer->subviews()))
        view->removeFromSuperview();
    std::shared_ptr<ui::View> credits;
    const double W = width, H = height;
    // The layer is already empty here, so a missing model, or a width that is zero, negative or
    // not a number, leaves it blank and answers null.
    if (!model || !(W > 0)) return credits;
    const HeroModelRecord& m = *model;

    const gfx::Color text = textColor();
    const gfx::Color primary = primaryColor();
    // Width of the text column, which starts at the margin. For a width of 1000 it is 606, so the
    // column ends at 630, and the credits container, starting at 0.67 of the width, leaves a gap
    // of 40.
    const double f = 0.65 * W - 44;
    const gfx::Rect logoBox{kMargin, topInset, kLogoWidth, kLogoHeight};
    const double logoBottom = topInset + kLogoHeight;

    // Handled before the kind is looked at, so search and person pages show the pill too.
    if (present(m.airing)) {
        auto pill = HeroPaddedLabel::make();
        pill->inset = {6, 14, 6, 14};
        pill->setText(upperCased(*m.airing));
        pill->setFont(bold(12));
        pill->setTextColor(gfx::Color::whiteColor());
        pill->setBackgroundColor(gfx::Color::black().withAlpha(0.6));
        pill->layer()->setCornerRadius(14);
        pill->layer()->setBorderWidth(1);
        pill->layer()->setBorderColor(primary);
        pill->layer()->setMasksToBounds(true);
        // Has to follow text, font and inset, since the centre set next is worked out from the
        // resulting height.
        pill->sizeToFit();
        // Its top edge at 32 whatever the top inset.
        pill->setCenter({W / 2, pill->bounds().size.height / 2 + 32});
        layer->addSubview(pill);
    }

    if (m.kind == "search") {
        auto line = makeLabel(m.title, bold(20), gfx::Color::whiteColor(), 1);
        addTextShadow(*line);
        line->setFrame({kMargin, topInset, f, 28});
        layer->addSubview(line);
        return credits;
    }
    if (m.kind == "person") {
        buildPerson(layer, m, W, H, text);
        return credits;
    }

    auto title = makeLabel(m.title, bold(20), gfx::Color::whiteColor(), 2);
    addTextShadow(*title);
    title->setTransform(kSlant);
    const gfx::Size fitting = title->sizeThatFits({f, 56});
    // The slant is already set, so the title gets bounds and a centre; a frame would describe the
    // box around the leaning shape. The width gains 6 points but stays within the column: with a
    // column of 606, a fitting width of 300 becomes 306 and one of 604 becomes 606.
    title->setBounds({0, 0, std::min(fitting.width + 6, f), fitting.height});
    // Left edge at 24, bottom edge 4 points above the bottom of the logo box.
    title->setCenter({title->bounds().size.width / 2 + kMargin, logoBottom - 4 - fitting.height / 2});
    layer->addSubview(title);

    auto bar = makeBar(40, 4, primary, 2);
    bar->setFrame({kMargin, logoBottom - 4, 40, 4});
    layer->addSubview(bar);

    if (present(m.logo)) {
        // Title and bar are already laid out and are only hidden, so a logo that fails can bring
        // them back without new layout.
        title->setHidden(true);
        bar->setHidden(true);
        auto logo = ui::ImageView::make();
        logo->setFrame(logoBox);
        logo->setContentMode(ui::ContentMode::BottomLeft);
        logo->setAlpha(0);
        layer->addSubview(logo);
        if (!core::Url::parse(*m.logo)) {
            // A text that is no URL fails like a load that found nothing.
            logo->removeFromSuperview();
            title->setHidden(false);
            bar->setHidden(false);
        } else {
            // The callback holds the logo weakly so that it does not itself keep a discarded logo
            // alive. Title and bar are held strongly, so they still exist when they have to be
            // shown again.
            std::weak_ptr<ui::ImageView> weakLogo = logo;
            images::LoadOptions options;
            options.retryFailed = true;
            options.targetPixelSize =
                images::PixelSize::of({kLogoWidth, kLogoHeight}, ui::Screen::main().scale());
            images::ImageViewLoader::setImage(
                logo, *m.logo, options, [weakLogo, title, bar, logoBottom](const images::LoadResult& result) {
                    auto view = weakLogo.lock();
                    if (!view) return; // the layer was rebuilt in the meantime
                    const auto& image = result.image;
                    const double iw = image ? image->width() : 0, ih = image ? image->height() : 0;
                    // The smaller ratio makes both sides fit. A 440 by 100 image gives min(0.5,
                    // 0.8) = 0.5 and is drawn 220 by 50, with its top at 98 - 50 = 48 when the box
                    // ends at 98. Without an image both sizes are 0, the ratios are infinite and
                    // the next test takes the fallback.
                    const double s = std::min(kLogoWidth / iw, kLogoHeight / ih);
                    if (!image || !std::isfinite(s) || !(s > 0)) {
                        // No image, or one with no size to scale: the title stands in.
                        view->removeFromSuperview();
                        title->setHidden(false);
                        bar->setHidden(false);
                        return;
                    }
                    // Fits the box with its aspect kept, anchored at the box's bottom-left corner.
                    view->setContentMode(ui::ContentMode::ScaleToFill);
                    view->setFrame({kMargin, logoBottom - ih * s, iw * s, ih * s});
                    ui::View::animate(0.2, [&] { view->setAlpha(1); });
                });
        }
    }

    if (present(m.libraryChip)) {
        auto chipLabel = HeroPaddedLabel::make();
        chipLabel->inset = {3, 8, 3, 8};
        chipLabel->setText(upperCased(*m.libraryChip));
        chipLabel->setFont(bold(11));
        chipLabel->setTextColor(gfx::Color::whiteColor());
        chipLabel->setBackgroundColor(gfx::Color::rgba(0.086, 0.639, 0.29, 1));
        chipLabel->layer()->setCornerRadius(4);
        chipLabel->layer()->setMasksToBounds(true);
        chipLabel->sizeToFit();
        // Placed from its own size: with a column of 606 and a box bottom of 98, a chip of 60 by
        // 20 starts at x 570 and y 74, and so ends at 630 and 94.
        const gfx::Size size = chipLabel->frame().size;
        // Right edge on the text column's, bottom on the title's bottom line.
        chipLabel->setFrame(
            {kMargin + f - size.width, logoBottom - 4 - size.height, size.width, size.height});
        layer->addSubview(chipLabel);
    }

    // From here y is the bottom edge of the last thing placed. Each block leaves 8 points above
    // itself and then moves y to its own bottom, so an absent block leaves no gap.
    double y = logoBottom;
    if (present(m.episode)) {
        auto episode = makeLabel(*m.episode, bold(17), gfx::Color::whiteColor(), 2);
        addTextShadow(*episode);
        episode->setAlpha(0.92);
        episode->setFrame({kMargin, y + 8, f, episode->sizeThatFits({f, 48}).height});
        layer->addSubview(episode);
        y = episode->frame().maxY();
    }

    if (!m.chips.empty()) y += addChipRow(*layer, m.chips, y);
    if (!m.genres.empty()) y += addChipRow(*layer, m.genres, y);

    if (present(m.overview)) {
        auto overview = makeOverview(*m.overview, text, gfx::TextAlignment::Natural);
        const double t = y + 8;
        // The overview may use what is left of the height, but gets at least one line even when
        // nothing is left. With H at 300 and t at 138 the room is 162: a text needing 90 gets 90,
        // one needing 200 is cut at 162.
        const double room = std::max(H - t, 18.0);
        overview->setFrame({kMargin, t, f, std::min(room, overview->sizeThatFits({f, room}).height)});
        layer->addSubview(overview);
    }

    // The overview did not move y, so the credits start level with it, in the free strip to its
    // right.
    if (m.showCredits && (!m.cast.empty() || !m.crew.empty()))
        credits = buildCredits(layer, m, W, H, y + 8, text);
    return credits;
}

void HeroLayerBuilder::buildPerson(const std::shared_ptr<ui::View>& layer, const HeroModelRecord& model,
                                   double w, double h, const gfx::Color& textColor) const {
    const gfx::Color primary = primaryColor();
    const double room = h - topInset - 16;
    double x = kMargin;

    if (model.portrait) {
        if (auto url = core::Url::parse(*model.portrait)) {
            // Leaves 62 points under the portrait for the person chips, unless the minimum height
            // of 120 takes over. A height of 400 with an inset of 18 gives a room of 366, so p is
            // 304 and q is 203, a 2:3 picture in whole points.
            const double p = std::max(room - 62, 120.0);
            const double q = std::round(p * 2 / 3);
            auto portrait = ui::ImageView::make();
            portrait->setFrame({kMargin, topInset, q, p});
            portrait->setContentMode(ui::ContentMode::ScaleAspectFill);
            portrait->setClipsToBounds(true);
            portrait->layer()->setCornerRadius(12);
            layer->addSubview(portrait);
            images::LoadOptions options;
            options.targetPixelSize = images::PixelSize::of({q, p}, ui::Screen::main().scale());
            images::ImageViewLoader::setImage(portrait, *model.portrait, options, nullptr);

            // The chips hang under the portrait, one below the other with 4 points between, so
            // they appear only when the portrait's URL parses.
            double chipY = portrait->frame().maxY();
            for (const std::string& label : model.personChips) {
                HeroChipRecord record;
                record.label = label;
                auto personChip = chip(record, 10);
                moveFrameOrigin(*personChip, {kMargin, chipY + 4});
                layer->addSubview(personChip);
                chipY = personChip->frame().maxY();
            }
            // The portrait ends at q + 24, which leaves 20 points before the text. Without a
            // portrait x stays at the margin and the text takes the freed width.
            x = q + 44;
        }
    }

    const double tw = w - x - 20;
    auto name = makeLabel(model.title, bold(20), gfx::Color::whiteColor(), 2);
    addTextShadow(*name);
    name->setTransform(kSlant);
    name->setFrame({x, topInset, tw, name->sizeThatFits({tw, 56}).height});
    layer->addSubview(name);

    auto bar = makeBar(40, 4, primary, 2);
    bar->setFrame({x, name->frame().maxY(), 40, 4});
    layer->addSubview(bar);

    if (present(model.overview)) {
        // Fills the room down to 16 points above the bottom without being fitted to its text.
        auto overview = makeOverview(*model.overview, textColor, gfx::TextAlignment::Justified);
        // The height runs from 8 points under the bar to 16 above the bottom: with the bar ending
        // at 100 and h at 400 it is 276. The lower limit of 18 keeps it from turning negative on a
        // short layer.
        const double b = bar->frame().maxY();
        overview->setFrame({x, b + 8, tw, std::max(h - 16 - (b + 8), 18.0)});
        layer->addSubview(overview);
    }
}

std::shared_ptr<ui::View> HeroLayerBuilder::buildCredits(const std::shared_ptr<ui::View>& layer,
                                                         const HeroModelRecord& model, double w, double,
                                                         double top, const gfx::Color& textColor) const {
    const gfx::Color primary = primaryColor();
    const gfx::Color secondary = secondaryColor();
    // For a width of 1000 the container starts at 670 and is 306 wide, which leaves the usual
    // margin of 24 on the right. Two columns with 12 points between them are then 147 wide each,
    // the second starting at 159.
    auto container = ui::View::make({0.67 * w, top, w - 0.67 * w - 24, 200});
    const double c = (container->bounds().size.width - 12) / 2;

    // Positions inside a column are relative to the container. An empty list adds nothing, not
    // even its heading, and the other column keeps its place and width.
    auto column = [&](const std::string& heading, const std::vector<HeroPersonRecord>& people, double x) {
        if (people.empty()) return;
        auto head = makeLabel(upperCased(heading), bold(11), textColor, 1);
        addTextShadow(*head);
        head->setTransform(kSlant);
        head->setFrame({x, 0, c, 14});
        container->addSubview(head);

        auto bar = makeBar(22, 3, primary, 1.5);
        bar->setFrame({x, 17, 22, 3});
        container->addSubview(bar);

        // The heading fills 0 to 14 and its bar 17 to 20, so people start at 25. One with a detail
        // line takes 14 + 13 points and the next starts at 25 + 27 + 4 = 56; one without takes 14
        // and the next starts at 43.
        double y = 25;
        bool first = true;
        for (const HeroPersonRecord& person : people) {
            if (!first) y += 4;
            first = false;
            auto name = makeLabel(person.name, medium(11), textColor, 1);
            addTextShadow(*name);
            name->setFrame({x, y, c, 14});
            container->addSubview(name);
            y += 14;
            // Without a detail the prefix is left out as well, since it is only shown as the
            // lead-in to that line.
            if (!present(person.detail)) continue;
            gfx::AttributedString detailText;
            if (person.prefix) {
                gfx::TextAttributes prefixAttributes;
                prefixAttributes.font = medium(10);
                prefixAttributes.foregroundColor = primary;
                detailText.append(*person.prefix + " ", prefixAttributes);
            }
            gfx::TextAttributes detailAttributes;
            detailAttributes.font = regular(10);
            detailAttributes.foregroundColor = person.accentDetail ? primary : secondary;
            detailText.append(*person.detail, detailAttributes);
            auto detail = ui::Label::make();
            detail->setNumberOfLines(1);
            detail->setLineBreakMode(gfx::LineBreakMode::TruncateTail);
            detail->setAttributedText(std::move(detailText));
            detail->setFrame({x, y, c, 13});
            container->addSubview(detail);
            y += 13;
        }
    };
    column(model.castHeading, model.cast, 0);
    column(model.crewHeading, model.crew, c + 12);

    // Hidden credits are still built, added and returned, so the holder of the container can
    // reveal them by its alpha alone, without another build.
    container->setAlpha(creditsHidden ? 0 : 1);
    layer->addSubview(container);
    return container;
}

// Shared by the chip rows and the person chips, which differ in font size. Unreadable colour texts
// give white on dark gray, and a border text that is present but unreadable gives a clear border.
std::shared_ptr<HeroPaddedLabel> HeroLayerBuilder::chip(const HeroChipRecord& record, double fontSize) {
    auto label = HeroPaddedLabel::make();
    label->inset = {2, 8, 2, 8};
    label->setText(record.label);
    label->setFont(appFont(fontSize, record.weight));
    label->setTextColor(colorFromHeroHex(record.fg).value_or(gfx::Color::whiteColor()));
    label->setBackgroundColor(colorFromHeroHex(record.bg).value_or(gfx::Color::darkGray()));
    label->layer()->setCornerRadius(6);
    label->layer()->setMasksToBounds(true);
    if (present(record.border)) {
        label->layer()->setBorderWidth(1);
        label->layer()->setBorderColor(colorFromHeroHex(*record.border).value_or(gfx::Color::clear()));
    }
    // Measured before the slant is applied and after text, font and inset are set, so the bounds
    // that addChipRow reads are those of the upright chip.
    label->sizeToFit();
    if (record.italic) label->setTransform(kSlant);
    return label;
}

} // namespace vorn

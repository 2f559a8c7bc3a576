/*
 * Lays out one item's title, overview, progress bar, chips and credits columns in a container.
 * build() empties the container, derives the sizes from the featured poster's height and then
 * works from both ends: title, overview and bar go down from the top, chips and columns are set
 * against the bottom. The two ends do not measure each other; the overview's line limit, worked
 * out beforehand, is what leaves room between them. No state is kept between calls, so a change
 * means a full build.
 */
#include "VornStage/StagePanelContent.h"

#include "VornStage/AppFont.h"
#include "VornStage/ColorText.h"
#include "VornStage/PaddedLabel.h"
#include "VornStage/TextCase.h"
#include "platform/gfx/AttributedString.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn {

namespace {

using gfx::Color;
using gfx::Font;
using gfx::FontWeight;

// Halves away from 0.
double rnd(double x) {
    return std::round(x);
}

const Color kWhite = Color::whiteColor();
const Color kOverviewWhite = Color::white(1, 0.9);
const Color kRoleGrey = Color::white(0.74);
const Color kTrackWhite = Color::white(1, 0.22);
const Color kChipGold = Color::rgba(0.96, 0.77, 0.09);
const Color kChipShadow = Color::black().withAlpha(0.35);
const Color kMutedText = Color::white(0.88);

// Every size of the layout, from the featured poster's height.
struct Sizes {
    // A height of 402 gives scale 1 and 201 gives one half, which takes the margin from 32 to 16.
    // Each size is rounded by itself. chipHeight uses the already rounded chipFont and must stay
    // after it: 11 gives 18.7, so 19.
    explicit Sizes(double featuredH) {
        const double s = featuredH / 402;
        topInset = rnd(26 * s);
        bottomPad = rnd(18 * s);
        blockGap = rnd(12 * s);
        margin = rnd(32 * s);
        lineHeight = rnd(22.4 * s);
        chipFont = rnd(11 * s);
        chipHeight = rnd(1.7 * chipFont);
        nameSize = rnd(15 * s);
        headingSize = rnd(13 * s);
        barHeight = rnd(5 * s);
        smallGap = rnd(4 * s);
        overviewFont = rnd(16 * s);
        trackWidth = rnd(240 * s);
        chipGap = rnd(6 * s);
        gutter = rnd(28 * s);
    }
    double topInset, bottomPad, blockGap, margin, lineHeight, chipFont, chipHeight, nameSize, headingSize,
        barHeight, smallGap, overviewFont, trackWidth, chipGap, gutter;
};

gfx::TextAttributes attributes(const Font& font, const Color& color) {
    gfx::TextAttributes a;
    a.font = font;
    a.foregroundColor = color;
    return a;
}

// The person's name, then for the cast "  as " and the role, for the crew two spaces and the role.
gfx::AttributedString personLine(const StagePerson& person, bool cast, const Sizes& z, const Color& accent) {
    gfx::AttributedString line(person.name, attributes(Font::system(z.nameSize, FontWeight::Medium), kWhite));
    if (!person.role || person.role->empty()) return line;
    if (cast) {
        line.append("  as ", attributes(Font::system(z.headingSize, FontWeight::Semibold), accent));
        line.append(*person.role, attributes(Font::system(z.headingSize), kRoleGrey));
    } else {
        line.append("  " + *person.role, attributes(Font::system(z.headingSize), accent));
    }
    return line;
}

struct Entry {
    std::shared_ptr<ui::View> view;
    double height = 0;
    double width = 0;
    double spacing = 0; // before the entry
};

// Heading, accent bar and one line per person, aligned so that the last line ends at `bottom`.
void addColumn(ui::View& container, const std::string& heading, const std::vector<StagePerson>& people,
               bool cast, double x, double width, double bottom, const Sizes& z, const Color& accent) {
    // Entries are gathered first because the top is known only once all heights and gaps are
    // summed.
    std::vector<Entry> entries;

    auto title = ui::Label::make();
    title->setText(upperCased(heading));
    title->setTextColor(kWhite);
    title->setFont(withItalic(Font::system(z.headingSize, FontWeight::Heavy)));
    entries.push_back({title, std::ceil(1.25 * z.headingSize), width, 0});

    auto bar = ui::View::make();
    bar->setBackgroundColor(accent);
    bar->layer()->setCornerRadius(1.5);
    entries.push_back({bar, 3, rnd(1.7 * z.headingSize), 3});

    for (std::size_t i = 0; i < people.size(); ++i) {
        auto line = ui::Label::make();
        line->setLineBreakMode(gfx::LineBreakMode::TruncateTail);
        line->setNumberOfLines(1);
        line->setAttributedText(personLine(people[i], cast, z, accent));
        entries.push_back(
            {line, std::ceil(1.25 * z.nameSize), width, i == 0 ? rnd(0.55 * z.headingSize) : z.smallGap});
    }

    double total = 0;
    for (const Entry& e : entries)
        total += e.spacing + e.height;
    // At scale 1 the heading takes 17, the bar 3 + 3, the first person 7 + 19 and each further one
    // 4 + 19. Two people make 72, so with `bottom` at 353 the heading starts at 281. The list is
    // not cut here; a longer one pushes the heading up.
    double y = bottom - total;
    for (const Entry& e : entries) {
        y += e.spacing;
        e.view->setFrame({x, y, e.width, e.height});
        container.addSubview(e.view);
        y += e.height;
    }
}

} // namespace

void StagePanelContent::build(ui::View& container, const std::optional<StageItem>& item,
                              const std::optional<StageCredits>& credits,
                              const std::optional<StageMetrics>& metrics, const StageColors& colors,
                              const StageLabels& labels) {
    // Walks a copy, since removing a view changes the container's own list.
    for (auto& view : std::vector<std::shared_ptr<ui::View>>(container.subviews()))
        view->removeFromSuperview();

    const gfx::Rect bounds = container.bounds();
    const double W = bounds.size.width, H = bounds.size.height;
    // Tested after the clearing, so a missing item or metrics leaves the container empty. !(W > 0)
    // also turns away NaN, which W <= 0 would let through.
    if (!item || !metrics || !(W > 0) || !std::isfinite(W) || !std::isfinite(H)) return;
    const double featuredH = metrics->featuredH;
    if (!std::isfinite(featuredH)) return;
    const Sizes z(featuredH);
    // A line height of 0 (a poster below about 9 points) gives no line count.
    if (z.lineHeight == 0) return;

    const Color accent = colorFromHex(colors.accent).value_or(kWhite);
    const double m = z.margin;

    // Present credits without people free the space kept for the columns.
    const bool hasPeople = credits && (!credits->cast.empty() || !credits->crew.empty());
    double gaps = 2;
    double reserve = 0;
    // Missing credits may still arrive, so their space is kept and the overview has the same line
    // limit before and after people appear.
    if (!credits || hasPeople) {
        gaps = 3;
        // Room for a heading, a bar and four people: at scale 1, 12 + 29.4 + 78 = 119.4, rounded
        // to 119, against a column height of 118.
        reserve = rnd(z.smallGap * 3 + ((z.headingSize * 1.8 + 6) + z.nameSize * 4 * 1.3));
    }

    const bool inProgress = item->played > 0 && item->played < 100;

    // At scale 1, with the columns' room kept and no progress bar: 119 + 26 + 18 + 41.6 + 19 + 36
    // = 259.6. The remaining 142.4 over a line height of 22 gives 6 lines; a progress bar takes 17
    // more and leaves 5, while credits without people raise it to 12.
    const double used = reserve + z.topInset + z.bottomPad + 1.3 * m + z.chipHeight + gaps * z.blockGap +
                        (inProgress ? z.blockGap + z.barHeight : 0);
    // At least two lines; the upper bound only keeps absurd heights from asking the text layout for
    // millions of lines (it is reached above about 22,000 points).
    const double lines = std::clamp(std::floor((featuredH - used) / z.lineHeight), 2.0, 1000.0);

    auto title = ui::Label::make();
    title->setText(item->name);
    title->setTextColor(kWhite);
    title->setFont(Font::system(m, FontWeight::Heavy));
    title->setLineBreakMode(gfx::LineBreakMode::TruncateTail);
    title->setNumberOfLines(1);
    title->setFrame({m, z.topInset, W - 2 * m, std::ceil(1.25 * m)});
    container.addSubview(title);
    // `bottom` follows the end of the last block placed; without an overview the progress bar
    // moves up under the title.
    double bottom = title->frame().maxY();

    if (item->overview && !item->overview->empty()) {
        gfx::ParagraphStyle paragraph;
        // Equal minimum and maximum fix the height of a line, so lineHeight * lines below matches
        // the line limit.
        paragraph.minimumLineHeight = z.lineHeight;
        paragraph.maximumLineHeight = z.lineHeight;
        paragraph.lineBreakMode = gfx::LineBreakMode::TruncateTail;
        gfx::TextAttributes a = attributes(Font::system(z.overviewFont), kOverviewWhite);
        a.paragraphStyle = paragraph;

        auto overview = ui::Label::make();
        overview->setNumberOfLines(static_cast<int>(lines));
        overview->setAttributedText(gfx::AttributedString(*item->overview, a));
        const double width = std::min(0.82 * metrics->backdropW, W - 2 * m);
        const double most = z.lineHeight * lines;
        const gfx::Size fit = overview->sizeThatFits({width, most});
        // Short text keeps its own height; long text stops at the limit, 22 * 6 = 132 in the case
        // above.
        overview->setFrame({m, bottom + z.blockGap, width, std::min(most, fit.height)});
        container.addSubview(overview);
        bottom = overview->frame().maxY();
    }

    if (inProgress) {
        const double height = std::max(z.barHeight, 3.0);
        auto track = ui::View::make({m, bottom + z.blockGap, z.trackWidth, height});
        track->setBackgroundColor(kTrackWhite);
        track->layer()->setCornerRadius(3);
        auto fill = ui::View::make({0, 0, z.trackWidth * item->played / 100, height});
        fill->setBackgroundColor(accent);
        fill->layer()->setCornerRadius(3);
        track->addSubview(fill);
        container.addSubview(track);
    }

    // Right-aligned at the margin in list order, built from the last chip leftwards.
    double x = W - m;
    const double bandTop = H - z.bottomPad - z.chipHeight;
    for (auto chip = item->chips.rbegin(); chip != item->chips.rend(); ++chip) {
        auto label = chipView(*chip, z.chipFont);
        const gfx::Size size = label->sizeThatFits({0, 0});
        // With W - m at 768, a gap of 6 and chips 40 and 60 wide, the last chip spans 708 to 768
        // and the first 662 to 702.
        x -= size.width;
        label->setFrame({x, bandTop + (z.chipHeight - size.height) * 0.5, size.width, size.height});
        container.addSubview(label);
        x -= z.chipGap;
    }

    if (hasPeople) {
        // For W 800 at scale 1, inner is 800 - 64 - 28 = 708: the cast gets 472 and the crew 236
        // from x 532, ending at the right margin, 768. An empty side keeps its share, so the other
        // does not widen.
        const double inner = (W - 2 * m) - z.gutter;
        const double castWidth = (inner + inner) / 3;
        const double crewWidth = inner / 3;
        const double columnBottom = H - z.bottomPad - z.chipHeight - z.blockGap;
        if (!credits->cast.empty())
            addColumn(container, labels.cast, credits->cast, true, m, castWidth, columnBottom, z, accent);
        if (!credits->crew.empty())
            addColumn(container, labels.crew, credits->crew, false, z.gutter + (m + castWidth), crewWidth,
                      columnBottom, z, accent);
    }
}

std::shared_ptr<PaddedLabel> StagePanelContent::chipView(const StageChip& chip, double size) {
    // A kind that is neither of these gets the default look: white heavy italic text on the dark
    // ground, with a stronger border than muted.
    const bool gold = chip.kind == "gold";
    const bool muted = chip.kind == "muted";

    auto label = PaddedLabel::make();
    // Set before the caller measures the label, since sizeThatFits() adds it: size 11 gives 1
    // above and below and 6 at each side.
    label->inset = {rnd(0.12 * size), rnd(0.55 * size), rnd(0.12 * size), rnd(0.55 * size)};

    Font font = Font::system(size, muted ? FontWeight::Semibold : FontWeight::Heavy);
    if (!muted) font = withItalic(font);
    gfx::TextAttributes a = attributes(font, gold ? Color::black() : muted ? kMutedText : kWhite);
    a.kern = muted ? 0.4 : 0;
    label->setAttributedText(gfx::AttributedString(chip.label, a));

    label->setBackgroundColor(gold ? kChipGold : kChipShadow);
    label->layer()->setCornerRadius(rnd(0.45 * size));
    label->setClipsToBounds(true);
    if (!gold) {
        label->layer()->setBorderWidth(1);
        label->layer()->setBorderColor(Color::white(1, muted ? 0.2 : 0.32));
    }
    return label;
}

} // namespace vorn

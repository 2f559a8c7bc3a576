/*
 * Turns the stage's position and geometry into frames: which poster slots and row headings to
 * show, under which keys, and where panel, ring and countdown path lie. targets() and
 * labelTargets() take the current row, then walk the rows below through rowBelow() and stop at the
 * first one absent from `rowAt`; both return an empty list without a current row or with sizes
 * that are not finite. indexOf() gives the slot a row starts from, and limits taken from the
 * screen keep the lists short even for tiny pitches. Nothing here changes the state.
 */
#include "VornStage/StageState.h"

#include "platform/gfx/Path.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

namespace {

// The featured poster's origin; a row block is a heading band of 37 (the heading in its top 27),
// 2 above its posters and 2 below them, so its posters start 39 below its top, as the featured
// poster does below the stage's top.
constexpr double kFeaturedX = 2;
constexpr double kFeaturedY = 39;
constexpr double kRowPostersY = 39;
constexpr double kBlockExtra = 41;
constexpr double kHeadingH = 27;

// ceil(x) as a count from 0 to the limit; not a number counts 0.
std::int64_t boundedCount(double x, std::int64_t limit) {
    // Not a number fails both comparisons below and would reach the integer cast, which is
    // undefined for it. Those comparisons likewise keep infinities and oversized values away from
    // the cast.
    if (std::isnan(x)) return 0;
    double c = std::ceil(x);
    if (c <= 0) return 0;
    if (c >= static_cast<double>(limit)) return limit;
    return static_cast<std::int64_t>(c);
}

// A screen length as a count of at least 1 (the screen's sizes are positive and finite).
std::int64_t screenCount(double x) {
    return std::max<std::int64_t>(boundedCount(x, std::int64_t{1} << 31), 1);
}

bool finite(const Geo& g) {
    return std::isfinite(g.posterW) && std::isfinite(g.featuredH) && std::isfinite(g.backdropW) &&
           std::isfinite(g.stripW) && std::isfinite(g.stripH) && std::isfinite(g.gap) &&
           std::isfinite(g.rowGap);
}

double stripPitch(const Geo& g) {
    return g.stripW + g.gap;
}
double rowPitch(const Geo& g) {
    return g.rowGap + g.stripH + kBlockExtra;
}
// Must agree with the ring's frame in layoutFixedParts(), which starts at x 1 and is 2 + posterW +
// backdropW wide: 268 and 400 give 671.
double ringRight(const Geo& g) {
    return 1 + (kFeaturedX + g.posterW + g.backdropW);
}
// Block 0 is the first row below the featured poster. With featuredH 402, rowGap 18 and stripH 150
// it starts at 461 and block 1 at 670, one row pitch of 209 further down.
double blockTop(const Geo& g, std::int64_t e) {
    return g.featuredH + kBlockExtra + g.rowGap + static_cast<double>(e) * rowPitch(g);
}

// Strip posters for a span: none unless the pitch is positive.
std::int64_t stripCount(double span, double pitch, std::int64_t limit) {
    // Rounding up counts a poster that only partly fits: a span of 315 at pitch 114 is 2.76
    // posters and gives 3.
    return pitch > 0 ? boundedCount(span / pitch, limit) : 0;
}

// The slots from `from` on that the row has (0 when `from` is past its total).
std::int64_t slotsFrom(const StageRow& row, std::int64_t from) {
    return row.total > from ? row.total - from : 0;
}

const StageItem* itemAt(const StageRow& row, std::int64_t slot) {
    if (slot < 0 || static_cast<std::uint64_t>(slot) >= row.items.size()) return nullptr;
    return &row.items[static_cast<std::size_t>(slot)];
}

// Once round the rectangle clockwise, starting where the top-left corner's arc ends.
gfx::Path countdownPath(const gfx::Rect& q, double r) {
    constexpr double pi = std::numbers::pi;
    gfx::Path p;
    p.moveTo({q.minX() + r, q.minY()});
    p.lineTo({q.maxX() - r, q.minY()});
    p.addArc({q.maxX() - r, q.minY() + r}, r, -pi / 2, 0, true);
    p.lineTo({q.maxX(), q.maxY() - r});
    p.addArc({q.maxX() - r, q.maxY() - r}, r, 0, pi / 2, true);
    p.lineTo({q.minX() + r, q.maxY()});
    p.addArc({q.minX() + r, q.maxY() - r}, r, pi / 2, pi, true);
    p.lineTo({q.minX(), q.minY() + r});
    // This arc ends at the top of its circle, which is the path's starting point, so the outline
    // meets itself without a closing call.
    p.addArc({q.minX() + r, q.minY() + r}, r, pi, 3 * pi / 2, true);
    return p;
}

} // namespace

// The values go by position and all are doubles, so a swapped pair would still compile; the order
// here differs from that of StageMetrics.
Geo Geo::from(const StageMetrics& m) {
    return Geo{m.posterW, m.featuredH, m.backdropW, m.stripW, m.stripH, m.gap, m.rowGap};
}

const StageRow* StageState::stageRow() const {
    auto it = rowAt.find(stage);
    return it == rowAt.end() ? nullptr : &it->second;
}

// A row without a stored index starts at 0, and a stored one is clamped to the row's slots: 9 in a
// row of 5 gives 4. An empty row also gives 0, so the result alone does not prove that the slot
// exists or that its item was delivered.
std::int64_t StageState::indexOf(const StageRow& row) const {
    auto it = indices.find(row.key);
    std::int64_t v = it == indices.end() ? 0 : it->second;
    std::int64_t upper = row.total > 1 ? row.total - 1 : 0;
    return v < 0 ? 0 : std::min(v, upper);
}

// A slot without its item is keyed by number, as in "row|#7", so its key changes once the item is
// delivered.
std::string StageState::keyOf(const StageRow& row, std::int64_t slot) {
    if (slot >= 0 && static_cast<std::uint64_t>(slot) < row.items.size())
        return row.key + "|" + row.items[static_cast<std::size_t>(slot)].id;
    return row.key + "|#" + std::to_string(slot);
}

const StageItem* StageState::stageItem() const {
    const StageRow* row = stageRow();
    if (!row) return nullptr;
    std::int64_t i = indexOf(*row);
    if (static_cast<std::uint64_t>(i) >= row->items.size()) return nullptr;
    return &row->items[static_cast<std::size_t>(i)];
}

// Caps the posters at the screen's width times the scale, 1170 for 390 at scale 3, however small
// the pitch is.
std::int64_t StageState::maxPostersAcross() const {
    return screenCount(screen.width * scale);
}

// A block takes at least kBlockExtra when strip height and row gap are not negative, so a screen
// 844 high has room for 21 and the result is 22.
std::int64_t StageState::maxRowsBelow() const {
    return screenCount(screen.height / kBlockExtra) + 1;
}

// At least 2 and at most maxRowsBelow(). With height 800, featuredH 402 and a pitch of 209, the
// remaining 357 hold 1.7 rows, rounded up to 2, and one more makes 3.
std::int64_t StageState::listRowCount(const Geo& g) const {
    double r = rowPitch(g);
    std::int64_t c = r == 0 || !std::isfinite(r)
                         ? 0
                         : boundedCount((height - (g.featuredH + kBlockExtra)) / r, maxRowsBelow() - 1);
    return std::max<std::int64_t>(c, 1) + 1;
}

// `e` counts from 0 for the row right after the current one. The checked addition gives no row
// when the index would overflow.
const StageRow* StageState::rowBelow(std::int64_t e) const {
    std::int64_t index = 0;
    if (__builtin_add_overflow(stage, e + 1, &index)) return nullptr;
    auto it = rowAt.find(index);
    return it == rowAt.end() ? nullptr : &it->second;
}

std::vector<std::pair<std::string, Target>> StageState::targets(const Geo& g) const {
    std::vector<std::pair<std::string, Target>> out;
    const StageRow* row = stageRow();
    if (!row || !finite(g) || !std::isfinite(width) || !std::isfinite(height)) return out;
    const double pitch = stripPitch(g);
    std::int64_t f = indexOf(*row);

    if (row->total >= 1)
        out.emplace_back(keyOf(*row, f),
                         Target{{kFeaturedX, kFeaturedY, g.posterW, g.featuredH}, itemAt(*row, f), true});

    const double stripX = ringRight(g) + g.gap;
    const double stripY = kFeaturedY + (g.featuredH - g.stripH) / 2;
    // The strip starts after the featured slot, hence f + 1, and ends at the view's right edge or
    // the row's last slot, whichever comes first. Slots without a delivered item still get a
    // frame, with a null item.
    std::int64_t a = std::min(stripCount(width - stripX, pitch, maxPostersAcross()), slotsFrom(*row, f + 1));
    for (std::int64_t i = 0; i < a; ++i) {
        std::int64_t s = f + 1 + i;
        out.emplace_back(keyOf(*row, s),
                         Target{{stripX + pitch * static_cast<double>(i), stripY, g.stripW, g.stripH},
                                itemAt(*row, s),
                                false});
    }

    const std::int64_t n = stripCount(width, pitch, maxPostersAcross());
    const std::int64_t rows = listRowCount(g);
    for (std::int64_t e = 0; e < rows; ++e) {
        const StageRow* r = rowBelow(e);
        if (!r) break;
        std::int64_t p = indexOf(*r);
        // Unlike the strip beside the featured poster, a row below includes its own current slot
        // as the leftmost poster.
        std::int64_t count = std::min(n, slotsFrom(*r, p));
        double y = blockTop(g, e) + kRowPostersY;
        for (std::int64_t k = 0; k < count; ++k) {
            std::int64_t j = p + k;
            out.emplace_back(keyOf(*r, j),
                             Target{{kFeaturedX + pitch * static_cast<double>(k), y, g.stripW, g.stripH},
                                    itemAt(*r, j),
                                    false});
        }
    }
    return out;
}

std::vector<LabelTarget> StageState::labelTargets(const Geo& g) const {
    std::vector<LabelTarget> out;
    const StageRow* row = stageRow();
    if (!row || !finite(g) || !std::isfinite(width) || !std::isfinite(height)) return out;
    out.push_back({row->key, {0, 0, width, kHeadingH}, *row});
    const std::int64_t rows = listRowCount(g);
    for (std::int64_t e = 0; e < rows; ++e) {
        const StageRow* r = rowBelow(e);
        if (!r) break;
        out.push_back({r->key, {0, blockTop(g, e), width, kHeadingH}, *r});
    }
    return out;
}

void StageState::layoutFixedParts(ui::View& panel, ui::View& ring, ui::ShapeLayer& progressLayer) const {
    if (!geo) return;
    const Geo& g = *geo;
    panel.setFrame({kFeaturedX + g.posterW, kFeaturedY, g.backdropW, g.featuredH});
    ring.setFrame({kFeaturedX - 1, kFeaturedY - 1, kFeaturedX + g.posterW + g.backdropW, g.featuredH + 2});
    // Read only after the ring's frame is set, since the countdown path follows the ring's new
    // size.
    const gfx::Rect ringBounds = ring.bounds();
    // The ring lies 1 outside the poster and the path is inset by 0.5, so it runs 0.5 outside;
    // adding 0.5 to the radius gives its arcs the same centres as corners of the plain radius.
    const double r = (metrics ? metrics->radius : 6) + 0.5;
    progressLayer.setFrame(ringBounds);
    progressLayer.setPath(countdownPath(ringBounds.insetBy(0.5, 0.5), r));
}

} // namespace vorn

#pragma once

#include "VornStage/StageRecords.h"
#include "platform/gfx/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vorn::ui {
class ShapeLayer;
class View;
} // namespace vorn::ui

namespace vorn {

// The stage's layout numbers, copied unchanged from the script's metrics.
struct Geo {
    double posterW = 0;
    double featuredH = 0;
    double backdropW = 0;
    double stripW = 0;
    double stripH = 0;
    double gap = 0;
    double rowGap = 0;

    static Geo from(const StageMetrics& metrics);
    bool operator==(const Geo&) const = default;
};

// One poster placement; `item` is none (null) for a slot whose item has not been delivered. It
// points into the stage's rows, so a placement lives no longer than the rows it was made from.
struct Target {
    gfx::Rect rect;
    const StageItem* item = nullptr;
    bool big = false;
};

// One heading placement, of one of the stage's rows (held as Target holds its item).
struct LabelTarget {
    std::string key;
    gfx::Rect rect;
    const StageRow& row;
};

// What the stage view knows of rows, position and size, and the arithmetic of its picture: which
// row and item are current, what every poster is called, and where posters, headings and the
// fixed parts go. The stage view holds one and keeps its fields current.
//
// Counts never go past what the screen can show. A strip holds at most one poster per pixel the
// screen is wide: a poster less than a pixel from the next shows nothing of its own. Rows are
// listed below the current one at most to cover the screen's height with the fixed part of a row
// block (its 37-point heading band and the 4 points around its posters), and one more, as with
// any row pitch: rows packed tighter lay their headings over one another. Metrics a script means
// stay far inside both bounds; a tiny or negative pitch meets them instead of asking for more
// views than the screen has room for. Besides: a strip pitch that is not positive gives no strip
// posters, a row pitch of 0 lists the minimum of 2 rows, a count that is not a number is 0, and
// metrics or a size that are not finite place nothing.
class StageState {
public:
    std::unordered_map<std::int64_t, StageRow> rowAt;
    std::int64_t stage = 0;
    std::unordered_map<std::string, std::int64_t> indices;
    std::optional<StageMetrics> metrics;
    std::optional<Geo> geo;
    double width = 0; // the view's bounds
    double height = 0;
    gfx::Size screen{1920, 1080}; // the screen's size in points, and its pixels per point
    double scale = 1;

    const StageRow* stageRow() const;
    std::int64_t indexOf(const StageRow& row) const;
    static std::string keyOf(const StageRow& row, std::int64_t slot);
    const StageItem* stageItem() const;
    std::int64_t listRowCount(const Geo& geo) const;
    // The most strip posters in one strip, and the most rows listed below the current one.
    std::int64_t maxPostersAcross() const;
    std::int64_t maxRowsBelow() const;
    std::vector<std::pair<std::string, Target>> targets(const Geo& geo) const;
    std::vector<LabelTarget> labelTargets(const Geo& geo) const;
    // Frames the detail panel right of the featured poster and the ring around both, and gives
    // the countdown layer the ring's bounds and the path once round the ring, clockwise from the
    // end of its top-left corner. Nothing without `geo`.
    void layoutFixedParts(ui::View& panel, ui::View& ring, ui::ShapeLayer& progressLayer) const;

private:
    const StageRow* rowBelow(std::int64_t e) const;
};

} // namespace vorn

#pragma once

#include "VornStage/StageRecords.h"
#include "VornStage/StageState.h"
#include "platform/gfx/Geometry.h"
#include "platform/script/EventSender.h"
#include "platform/script/ModuleView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorn::ui {
class ShapeLayer;
}

namespace vorn {

class StageLabelView;
class StagePanel;
class StagePicture;

// The browsing stage: the current row's featured poster with the detail panel beside it, the rest
// of the row in a strip, and the rows below under their headings. Setters only store (and mark
// what changed); propsUpdated() does the visible work once per update. "stage" and "indices" are
// a starting position, applied only when "resetKey" changes. Sends no events. Main thread only.
class VornStageView : public script::ModuleView {
public:
    explicit VornStageView(const std::shared_ptr<script::AppContext>& appContext);
    ~VornStageView() override;
    const char* className() const override { return "VornStageView"; }

    // Declared for the script and never sent: focus and presses are not handled.
    script::EventSender onStageChange{*this, "onStageChange"};
    script::EventSender onIndexChange{*this, "onIndexChange"};
    script::EventSender onOpen{*this, "onOpen"};
    script::EventSender onLongPress{*this, "onLongPress"};
    script::EventSender onCountdownStart{*this, "onCountdownStart"};
    script::EventSender onCountdownDone{*this, "onCountdownDone"};

    // Props.
    void setMetrics(StageMetrics value);
    void setColors(StageColors value);
    void setRows(std::vector<StageRow> value);
    void setRowCount(std::int64_t value);
    void setResetKey(std::string value);
    void setStage(std::int64_t value);
    void setIndices(std::map<std::string, std::int64_t> value);
    void setCredits(std::optional<StageCredits> value);
    void setLabels(StageLabels value);
    void setAutoFocus(bool value);
    void setTrailerActive(bool value);

    // The update cycle after every props update.
    void propsUpdated();
    void layoutSubviews() override;

    // What the stage holds, for its owner's inspection.
    const StageState& stageState() const { return state; }
    const std::unordered_map<std::string, std::shared_ptr<StagePicture>>& posterViews() const {
        return posters;
    }
    const std::unordered_map<std::string, std::shared_ptr<StageLabelView>>& rowLabelViews() const {
        return rowLabels;
    }
    const std::shared_ptr<StagePanel>& detailPanel() const { return panel; }
    const std::shared_ptr<ui::View>& ringView() const { return ring; }
    const std::shared_ptr<ui::ShapeLayer>& countdownLayer() const { return progressLayer; }
    std::int64_t countdownCount() const { return countdownToken; }

    // Where the update cycle hands its one list of URLs to prefetch: the image library's shared
    // prefetcher, unless the owner routes it elsewhere.
    std::function<void(const std::vector<std::string>& urls)> prefetch;

private:
    void styleLabel(StageLabelView& label) const;
    void place();
    void preload();
    void syncSize();
    void layoutFixedParts();

    // `metrics`, `stage`, `indices`, `rowAt` and `geo` live in `state`, with the bounds size.
    StageState state;
    StageColors colors;
    std::vector<StageRow> rows; // until the next update cycle files them in `state`
    bool rowsChanged = false;
    std::int64_t rowCount = 0; // stored only
    std::optional<std::string> resetKey;
    std::int64_t initialStage = 0;
    std::unordered_map<std::string, std::int64_t> initialIndices;
    std::optional<StageCredits> credits;
    StageLabels labels;
    bool autoFocus = false; // stored only
    std::optional<std::string> appliedResetKey;
    std::unordered_map<std::string, std::shared_ptr<StagePicture>> posters;
    std::unordered_map<std::string, std::shared_ptr<StageLabelView>> rowLabels;
    std::shared_ptr<StagePanel> panel;
    std::shared_ptr<ui::View> ring = ui::View::make();
    double lastStepAt = 0; // stored only
    bool geometryDirty = true;
    bool styleDirty = true;
    gfx::Size laidSize{0, 0};
    bool longFired = false; // stored only
    std::shared_ptr<ui::ShapeLayer> progressLayer;
    std::int64_t countdownToken = 0;
    std::optional<std::string> countingFor;
    std::optional<std::string> countdownDoneFor; // stored only
    bool trailerActive = false;
};

} // namespace vorn

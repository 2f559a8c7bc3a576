#pragma once

#include "VornStage/StageRecords.h"

#include <memory>
#include <optional>

namespace vorn::ui {
class View;
}

namespace vorn {

class PaddedLabel;

// The detail panel's text: title, overview, progress track, chips and the cast and crew columns,
// laid out from scratch in a container. Every size follows the featured poster's height (the
// scale is featuredH / 402), so the text scales with the stage. Keeps no state. Main thread only.
class StagePanelContent {
public:
    // Empties the container, then fills it with new views for the item within the container's
    // bounds. The container stays empty without an item or metrics, when its width is not
    // positive, or when the metrics give no line height.
    static void build(ui::View& container, const std::optional<StageItem>& item,
                      const std::optional<StageCredits>& credits, const std::optional<StageMetrics>& metrics,
                      const StageColors& colors, const StageLabels& labels);

    // A new chip label styled by the chip's kind ("gold", "muted", else plain) at the font size;
    // neither sized nor placed.
    static std::shared_ptr<PaddedLabel> chipView(const StageChip& chip, double size);
};

} // namespace vorn

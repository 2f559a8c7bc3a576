#pragma once

#include "VornStage/StageRecords.h"
#include "platform/gfx/Geometry.h"
#include "platform/ui/View.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace vorn::ui {
class GradientLayer;
}

namespace vorn {

class StagePicture;

// The detail panel beside the featured poster: the current item's backdrop under two shades, and
// the item's text over it. A new item is built into the hidden text container and the two swap in
// one step; a new backdrop loads into the hidden picture and shows once its image has arrived. The
// same item again rebuilds nothing unless its matching credits come or go. Main thread only.
class StagePanel : public ui::View {
public:
    static std::shared_ptr<StagePanel> make(gfx::Rect frame = {});
    explicit StagePanel(gfx::Rect frame = {});
    ~StagePanel() override;
    const char* className() const override { return "StagePanel"; }

    void layoutSubviews() override;
    // Shows an item (or none). The credits count only when their id is the item's. `animated` and
    // `duration` are taken and not used: the panel always changes at once.
    void show(std::optional<StageItem> item, std::optional<StageCredits> credits, bool animated,
              double duration);

    const std::array<std::shared_ptr<StagePicture>, 2> backs;
    const std::shared_ptr<ui::GradientLayer> leftShade;
    const std::shared_ptr<ui::GradientLayer> cornerShade;
    const std::array<std::shared_ptr<ui::View>, 2> texts{ui::View::make(), ui::View::make()};

    int frontBackIndex() const { return frontBack; }
    int frontTextIndex() const { return frontText; }

private:
    void build(ui::View& container, const std::optional<StageCredits>& withCredits);
    void backdropReady(const std::shared_ptr<StagePicture>& incoming,
                       const std::weak_ptr<StagePicture>& outgoing);

    int frontBack = 0;
    int frontText = 0;
    std::optional<std::string> itemId;
    std::optional<StageItem> item;
    std::optional<StageCredits> creditsShown;
    std::optional<std::string> creditsShownId;
    std::optional<std::string> backUrl;

public:
    // Written by the owner; they take effect at the next build.
    std::optional<StageMetrics> metrics;
    StageColors colors;
    StageLabels labels;
};

} // namespace vorn

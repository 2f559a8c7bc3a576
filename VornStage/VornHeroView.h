#pragma once

#include "VornStage/StageRecords.h"
#include "platform/script/ModuleView.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace vorn {

// The hero banner: one hero model at a time in one of two full-size hero layers, crossfading to
// the other layer when the model's id changes. Takes no touches and sends no events. Made only by
// the module framework; main thread only.
class VornHeroView : public script::ModuleView {
public:
    explicit VornHeroView(const std::shared_ptr<script::AppContext>& appContext);
    const char* className() const override { return "VornHeroView"; }

    // Read at the next build (the next model or size change).
    HeroColorsRecord colors;
    double topInset = 18;

    void show(std::optional<HeroModelRecord> model, bool animated);
    void layoutSubviews() override;
    void setCreditsHidden(bool hidden);

    const std::array<std::shared_ptr<ui::View>, 2>& heroLayers() const { return layers; }
    int frontIndex() const { return front; }
    const std::optional<std::string>& shownModelId() const { return modelId; }
    // The credits container of the last build, while its hero layer holds it.
    std::shared_ptr<ui::View> creditsView() const { return credits.lock(); }

private:
    void build(const std::shared_ptr<ui::View>& layer);

    std::array<std::shared_ptr<ui::View>, 2> layers{ui::View::make(), ui::View::make()};
    int front = 0;
    std::optional<std::string> modelId;
    std::optional<HeroModelRecord> model;
    // The hero layer that holds the container owns it.
    std::weak_ptr<ui::View> credits;
    bool creditsHidden = false;
};

} // namespace vorn

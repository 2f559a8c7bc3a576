#pragma once

#include "VornStage/HeroPaddedLabel.h"
#include "VornStage/StageRecords.h"
#include "platform/gfx/Color.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>

namespace vorn {

// Fills one hero layer with the views of one hero model, from nothing: a person (portrait, name,
// overview), a search line, or a title or logo with chips, overview and credits columns. The
// layer covers the hero view, so its coordinates are the hero view's. Nothing is reused between
// builds. Main thread only.
class HeroLayerBuilder {
public:
    HeroColorsRecord colors;
    double topInset = 18;
    // The hero view's bounds size at the time of the build.
    double width = 0;
    double height = 0;
    bool creditsHidden = false;

    // Empties the layer and fills it for the model; answers the credits container when one was made.
    std::shared_ptr<ui::View> build(const std::shared_ptr<ui::View>& layer,
                                    const std::optional<HeroModelRecord>& model) const;
    // The person layout under the airing pill.
    void buildPerson(const std::shared_ptr<ui::View>& layer, const HeroModelRecord& model, double w, double h,
                     const gfx::Color& textColor) const;
    // Makes the cast and crew columns in a container, adds it to the layer and answers it.
    std::shared_ptr<ui::View> buildCredits(const std::shared_ptr<ui::View>& layer,
                                           const HeroModelRecord& model, double w, double h, double top,
                                           const gfx::Color& textColor) const;
    // One chip label, sized to fit, not yet placed or added.
    static std::shared_ptr<HeroPaddedLabel> chip(const HeroChipRecord& record, double fontSize);

private:
    // The colour texts parsed, each with its fallback.
    gfx::Color textColor() const;
    gfx::Color primaryColor() const;
    gfx::Color secondaryColor() const;
};

} // namespace vorn

#pragma once

#include "platform/ui/Layer.h"

namespace vorn::ui {

// Fills its bounds with a linear gradient between colour stops. Its colours and locations animate
// like the other animatable properties (implicitly, once shown).
class GradientLayer : public Layer {
public:
    static std::shared_ptr<GradientLayer> make();
    const char* kindName() const override { return "gradient"; }

    const std::vector<gfx::Color>& colors() const { return modelState().colors; }
    void setColors(std::vector<gfx::Color> c);
    // Locations 0..1 of the colours; empty spreads them evenly.
    const std::vector<double>& locations() const { return modelState().locations; }
    void setLocations(std::vector<double> l);
    // In the unit square of the bounds; top edge to bottom edge by default.
    gfx::Point startPoint() const { return from; }
    void setStartPoint(gfx::Point p);
    gfx::Point endPoint() const { return to; }
    void setEndPoint(gfx::Point p);

    void drawContents(gfx::GraphicsContext& ctx, const LayerState& state) override;
    bool drawsPictures(const LayerState& state) const override;
    bool drawsOnAnyThread(const LayerState& state) const override;

private:
    gfx::Point from{0.5, 0};
    gfx::Point to{0.5, 1};
};

} // namespace vorn::ui

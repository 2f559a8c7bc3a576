#pragma once

#include "platform/ui/Layer.h"

namespace vorn::ui {

// Fills its bounds with a linear gradient between colour stops.
class GradientLayer : public Layer {
public:
    static std::shared_ptr<GradientLayer> make();
    const char* kindName() const override { return "gradient"; }

    const std::vector<gfx::Color>& colors() const { return stops; }
    void setColors(std::vector<gfx::Color> c);
    // Locations 0..1 of the colours; empty spreads them evenly.
    const std::vector<double>& locations() const { return at; }
    void setLocations(std::vector<double> l);
    // In the unit square of the bounds; top edge to bottom edge by default.
    gfx::Point startPoint() const { return from; }
    void setStartPoint(gfx::Point p);
    gfx::Point endPoint() const { return to; }
    void setEndPoint(gfx::Point p);

    void drawContents(gfx::GraphicsContext& ctx, const LayerState& state) override;

private:
    std::vector<gfx::Color> stops;
    std::vector<double> at;
    gfx::Point from{0.5, 0};
    gfx::Point to{0.5, 1};
};

} // namespace vorn::ui

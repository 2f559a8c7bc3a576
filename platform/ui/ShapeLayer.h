#pragma once

#include "platform/gfx/Path.h"
#include "platform/ui/Layer.h"

#include <optional>

namespace vorn::ui {

enum class ShapeLineCap { Butt, Round, Square };
enum class ShapeLineJoin { Miter, Round, Bevel };

// Fills and strokes a path in its bounds' coordinates; the stroke runs from strokeStart to strokeEnd
// of the path's length. The path and the stroke colour animate like the other animatable properties.
class ShapeLayer : public Layer {
public:
    static std::shared_ptr<ShapeLayer> make();
    const char* kindName() const override { return "shape"; }

    const std::optional<gfx::Path>& path() const { return modelState().path; }
    void setPath(std::optional<gfx::Path> p);
    // Black fill and no stroke by default, as the platform draws them.
    const std::optional<gfx::Color>& fillColor() const { return fill; }
    void setFillColor(std::optional<gfx::Color> c);
    const std::optional<gfx::Color>& strokeColor() const { return modelState().strokeColor; }
    void setStrokeColor(std::optional<gfx::Color> c);
    double lineWidth() const { return width; }
    void setLineWidth(double w);
    ShapeLineCap lineCap() const { return cap; }
    void setLineCap(ShapeLineCap c);
    ShapeLineJoin lineJoin() const { return join; }
    void setLineJoin(ShapeLineJoin j);
    double strokeStart() const { return modelState().strokeStart; }
    void setStrokeStart(double s);
    double strokeEnd() const { return modelState().strokeEnd; }
    void setStrokeEnd(double e);

    void drawContents(gfx::GraphicsContext& ctx, const LayerState& state) override;
    gfx::Rect contentExtent(const LayerState& state) const override;
    bool drawsPictures(const LayerState& state) const override;
    bool drawsOnAnyThread(const LayerState& state) const override;

private:
    std::optional<gfx::Color> fill = gfx::Color::black();
    double width = 1;
    ShapeLineCap cap = ShapeLineCap::Butt;
    ShapeLineJoin join = ShapeLineJoin::Miter;
};

} // namespace vorn::ui

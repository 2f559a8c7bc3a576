#pragma once

#include "platform/gfx/Image.h"
#include "platform/ui/View.h"

#include <memory>

namespace vorn::ui {

// Shows an image in its bounds as its content mode says (scale to fill by default). Takes no
// touches by default.
class ImageView : public View {
public:
    static std::shared_ptr<ImageView> make(std::shared_ptr<gfx::Image> image = nullptr);
    explicit ImageView(std::shared_ptr<gfx::Image> image = nullptr);
    const char* className() const override { return "ImageView"; }

    const std::shared_ptr<gfx::Image>& image() const { return picture; }
    void setImage(std::shared_ptr<gfx::Image> image);

    // The image's size in points; (0, 0) without one.
    gfx::Size sizeThatFits(gfx::Size size) const override;

private:
    std::shared_ptr<gfx::Image> picture;
};

} // namespace vorn::ui

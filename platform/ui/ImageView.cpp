/*
 * Passes its image to the layer as contents, which the layer then draws, and takes its natural
 * size from the image.
 */
#include "platform/ui/ImageView.h"

#include "platform/ui/Layer.h"

namespace vorn::ui {

std::shared_ptr<ImageView> ImageView::make(std::shared_ptr<gfx::Image> image) {
    return std::make_shared<ImageView>(std::move(image));
}

ImageView::ImageView(std::shared_ptr<gfx::Image> image) {
    setUserInteractionEnabled(false);
    setImage(std::move(image));
    // Without an image the frame stays as the base class set it.
    if (picture) setFrame({0, 0, picture->width(), picture->height()});
}

void ImageView::setImage(std::shared_ptr<gfx::Image> image) {
    picture = std::move(image);
    layer()->setContents(picture);
}

gfx::Size ImageView::sizeThatFits(gfx::Size) const {
    return picture ? gfx::Size{picture->width(), picture->height()} : gfx::Size{};
}

} // namespace vorn::ui

#pragma once

#include "platform/images/ImageManager.h"
#include "platform/images/LoadResult.h"

#include <memory>
#include <string>

namespace vorn::ui {
class ImageView;
}

namespace vorn::images {

// Sets an image view's image from a URL: the view's earlier load is cancelled and its image
// removed, and the loaded image is shown when it arrives. The load holds the view weakly; when
// the view is gone by then, neither the image nor the completion is set or called. A failed load
// leaves the view without an image. Main thread only.
class ImageViewLoader {
public:
    static void setImage(const std::shared_ptr<ui::ImageView>& view, const std::string& url);
    // The completion runs after the image, if any, is shown.
    static void setImage(const std::shared_ptr<ui::ImageView>& view, const std::string& url,
                         LoadOptions options, LoadCompletion completion,
                         const std::shared_ptr<ImageManager>& manager = ImageManager::shared());
    // Cancels the view's pending load, if any; its image stays as it is.
    static void cancel(const std::shared_ptr<ui::ImageView>& view);
};

} // namespace vorn::images

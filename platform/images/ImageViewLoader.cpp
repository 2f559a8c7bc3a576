#include "platform/images/ImageViewLoader.h"

#include "platform/ui/ImageView.h"

#include <map>

namespace vorn::images {

namespace {

// The pending load of each image view, keyed by the view's identity so that a view that died
// and one made later at the same address are never taken for each other. Main thread only.
std::map<std::weak_ptr<ui::ImageView>, std::shared_ptr<LoadHandle>, std::owner_less<>>& pendingLoads() {
    static std::map<std::weak_ptr<ui::ImageView>, std::shared_ptr<LoadHandle>, std::owner_less<>> loads;
    return loads;
}

} // namespace

void ImageViewLoader::setImage(const std::shared_ptr<ui::ImageView>& view, const std::string& url) {
    setImage(view, url, LoadOptions{}, nullptr);
}

void ImageViewLoader::setImage(const std::shared_ptr<ui::ImageView>& view, const std::string& url,
                               LoadOptions options, LoadCompletion completion,
                               const std::shared_ptr<ImageManager>& manager) {
    if (!view || !manager) return;
    cancel(view);
    view->setImage(nullptr);
    std::weak_ptr<ui::ImageView> weak = view;
    // Filled in below; the completion never runs inside loadImage, so it always finds it set.
    auto handle = std::make_shared<std::weak_ptr<LoadHandle>>();
    auto started = manager->loadImage(
        url, options, [weak, handle, completion = std::move(completion)](const LoadResult& result) {
            auto& loads = pendingLoads();
            if (auto it = loads.find(weak); it != loads.end() && it->second == handle->lock())
                loads.erase(it);
            auto target = weak.lock();
            if (!target) return;
            if (result.image) target->setImage(result.image);
            if (completion) completion(result);
        });
    *handle = started;
    pendingLoads()[weak] = std::move(started);
}

void ImageViewLoader::cancel(const std::shared_ptr<ui::ImageView>& view) {
    auto& loads = pendingLoads();
    auto it = loads.find(std::weak_ptr<ui::ImageView>(view));
    if (it == loads.end()) return;
    auto handle = std::move(it->second);
    loads.erase(it);
    handle->cancel();
}

} // namespace vorn::images

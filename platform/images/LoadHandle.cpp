#include "platform/images/LoadHandle.h"

#include "platform/images/ImageManager.h"

namespace vorn::images {

LoadHandle::LoadHandle(std::weak_ptr<ImageManager> manager, std::string url, LoadCompletion done)
    : owner(std::move(manager)), key(std::move(url)), completion(std::move(done)) {}

void LoadHandle::cancel() {
    if (cancelled.exchange(true)) return;
    if (auto manager = owner.lock()) manager->cancel(*this);
}

void LoadHandle::deliver(const LoadResult& result) {
    if (cancelled.load() || !completion) return;
    // Moved out first: the completion may drop the last reference to this handle, or cancel it.
    LoadCompletion done = std::move(completion);
    completion = nullptr;
    done(result);
}

} // namespace vorn::images

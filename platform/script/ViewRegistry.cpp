/*
 * Maps tags to shared views; the registry's reference keeps a view alive until its tag is removed,
 * replaced or cleared.
 */
#include "platform/script/ViewRegistry.h"

namespace vorn::script {

std::shared_ptr<ui::View> ViewRegistry::find(ViewTag tag) const {
    auto it = views.find(tag);
    return it == views.end() ? nullptr : it->second;
}

// A tag already present gets the new view in place of the old one.
void ViewRegistry::add(ViewTag tag, std::shared_ptr<ui::View> view) {
    views[tag] = std::move(view);
}

void ViewRegistry::remove(ViewTag tag) {
    views.erase(tag);
}

} // namespace vorn::script

#pragma once

#include "platform/script/ViewTag.h"

#include <cstddef>
#include <memory>
#include <unordered_map>

namespace vorn::ui {
class View;
}

namespace vorn::script {

// The runtime's native views by tag. Main thread only.
class ViewRegistry {
public:
    // Null when no view has the tag (never made, or removed).
    std::shared_ptr<ui::View> find(ViewTag tag) const;
    void add(ViewTag tag, std::shared_ptr<ui::View> view);
    void remove(ViewTag tag);
    std::size_t size() const { return views.size(); }
    void clear() { views.clear(); }

private:
    std::unordered_map<ViewTag, std::shared_ptr<ui::View>> views;
};

} // namespace vorn::script

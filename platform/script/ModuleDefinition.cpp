/*
 * Finds a view definition's entries by scanning for an exact name; of two with the same name, the
 * first added wins.
 */
#include "platform/script/ModuleDefinition.h"

namespace vorn::script {

// The pointer refers into the vector, so adding props may invalidate it.
const PropDefinition* ViewDefinition::findProp(std::string_view name) const {
    for (const auto& p : props)
        if (p.name == name) return &p;
    return nullptr;
}

const AsyncFunctionDefinition* ViewDefinition::findAsyncFunction(std::string_view name) const {
    for (const auto& f : asyncFunctions)
        if (f.name == name) return &f;
    return nullptr;
}

bool ViewDefinition::hasEvent(std::string_view name) const {
    for (const auto& e : events)
        if (e == name) return true;
    return false;
}

} // namespace vorn::script

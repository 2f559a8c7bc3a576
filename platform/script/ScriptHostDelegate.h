#pragma once

#include "platform/core/Url.h"

#include <memory>
#include <optional>

namespace vorn::script {

class DependencyProvider;
class Runtime;

// Tells the script host factory where the bundle lies.
class ScriptHostDelegate {
public:
    virtual ~ScriptHostDelegate();

    // The bundle the runtime loads; by default the bundle location that the bridge holds.
    virtual std::optional<core::Url> sourceUrl(const Runtime& bridge);
    // The bundle in the application package; none by default.
    virtual std::optional<core::Url> bundleUrl();

    std::shared_ptr<DependencyProvider> dependencyProvider;
};

} // namespace vorn::script

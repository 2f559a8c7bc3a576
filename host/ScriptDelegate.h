#pragma once

#include "platform/script/ScriptHostDelegate.h"

namespace vorn {

// Tells the runtime where the bundle lies: the location the bridge holds, else "main.jsbundle" in
// the application package. There is no development server.
class ScriptDelegate : public script::ScriptHostDelegate {
public:
    std::optional<core::Url> sourceUrl(const script::Runtime& bridge) override;
    std::optional<core::Url> bundleUrl() override;
};

} // namespace vorn

/*
 * Finds the script bundle, preferring the bridge's location; the result is empty when neither the
 * bridge nor the application package has one.
 */
#include "host/ScriptDelegate.h"

#include "platform/core/Bundle.h"
#include "platform/script/Runtime.h"

namespace vorn {

std::optional<core::Url> ScriptDelegate::sourceUrl(const script::Runtime& bridge) {
    if (bridge.bundleUrl()) return bridge.bundleUrl();
    return bundleUrl();
}

std::optional<core::Url> ScriptDelegate::bundleUrl() {
    auto bundle = core::Bundle::main();
    if (!bundle) return std::nullopt;
    return bundle->urlForResource("main", "jsbundle");
}

} // namespace vorn

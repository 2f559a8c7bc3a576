/*
 * Supplies the default bundle lookup: the location the runtime holds, and no packaged bundle,
 * unless a subclass overrides them.
 */
#include "platform/script/ScriptHostDelegate.h"

#include "platform/script/Runtime.h"

namespace vorn::script {

ScriptHostDelegate::~ScriptHostDelegate() = default;

std::optional<core::Url> ScriptHostDelegate::sourceUrl(const Runtime& bridge) {
    return bridge.bundleUrl();
}

std::optional<core::Url> ScriptHostDelegate::bundleUrl() {
    return std::nullopt;
}

} // namespace vorn::script

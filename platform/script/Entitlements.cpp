/*
 * Parses the text and copies its top-level dictionary; otherwise the result stays empty.
 */
#include "platform/script/Entitlements.h"

namespace vorn::script {

Entitlements Entitlements::fromJson(std::string_view text) {
    Entitlements e;
    if (auto value = core::Value::fromJson(text))
        if (const core::Object* o = value->asObject()) e.values = *o;
    return e;
}

} // namespace vorn::script

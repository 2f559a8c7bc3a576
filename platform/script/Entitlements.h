#pragma once

#include "platform/core/Value.h"

#include <string_view>

namespace vorn::script {

// The code-signing entitlements the application declares: a dictionary read from JSON text.
class Entitlements {
public:
    Entitlements() = default;
    // Text that is no JSON dictionary gives no entitlements.
    static Entitlements fromJson(std::string_view text);

    bool empty() const { return values.empty(); }
    std::size_t size() const { return values.size(); }
    const core::Object& dictionary() const { return values; }

private:
    core::Object values;
};

} // namespace vorn::script

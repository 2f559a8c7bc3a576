#include "platform/script/Record.h"

#include <cmath>

namespace vorn::script::detail {

std::string typeMismatch(const char* expected, const core::Value& got) {
    return std::string(": expected ") + expected + ", got " + core::Value::typeName(got.type());
}

std::string prefixPath(const std::string& prefix, const std::string& inner) {
    if (inner.starts_with(":") || inner.starts_with("[")) return prefix + inner;
    return prefix + "." + inner;
}

bool convertString(const core::Value& v, std::string& out, std::string& error) {
    if (const std::string* s = v.asString()) {
        out = *s;
        return true;
    }
    error = typeMismatch("string", v);
    return false;
}

bool convertNumber(const core::Value& v, double& out, std::string& error) {
    if (auto d = v.asNumber()) {
        out = *d;
        return true;
    }
    error = typeMismatch("number", v);
    return false;
}

bool convertInteger(const core::Value& v, std::int64_t& out, std::string& error) {
    auto d = v.asNumber();
    if (!d) {
        error = typeMismatch("integer", v);
        return false;
    }
    // Only numbers that have a 64-bit integer value convert; the cast would be undefined otherwise.
    if (!std::isfinite(*d) || *d < -9223372036854775808.0 || *d >= 9223372036854775808.0) {
        error = ": number out of the integer range";
        return false;
    }
    out = static_cast<std::int64_t>(*d);
    return true;
}

bool convertBool(const core::Value& v, bool& out, std::string& error) {
    if (auto b = v.asBool()) {
        out = *b;
        return true;
    }
    error = typeMismatch("boolean", v);
    return false;
}

} // namespace vorn::script::detail

/*
 * Holds the strict conversions from core::Value to native types, along with the wording of their
 * errors. Each one writes the output on success and the reason on failure, never both. Null gets
 * no special treatment here.
 */
#include "platform/script/Record.h"

#include <cmath>
#include <limits>

namespace vorn::script::detail {

// The leading colon marks a reason that has no path yet, which is what prefixPath looks for.
std::string typeMismatch(const char* expected, const core::Value& got) {
    return std::string(": expected ") + expected + ", got " + core::Value::typeName(got.type());
}

// Called from the inner level outwards. With prefix "a", ": expected string..." becomes "a:
// expected string...", "[0]: ..." becomes "a[0]: ..." and "b: ..." becomes "a.b: ...".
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
    // Drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2. The upper bound is exclusive
    // because 2^63 itself does not fit, while -2^63 does.
    out = static_cast<std::int64_t>(*d);
    return true;
}

// Has no fallback for numbers, unlike the boolean prop conversion.
bool convertBool(const core::Value& v, bool& out, std::string& error) {
    if (auto b = v.asBool()) {
        out = *b;
        return true;
    }
    error = typeMismatch("boolean", v);
    return false;
}

bool convertFloat(const core::Value& v, float& out, std::string& error) {
    auto d = v.asNumber();
    if (!d) {
        error = typeMismatch("number", v);
        return false;
    }
    // A finite double beyond the float range would be undefined to cast; hold it to the range.
    constexpr double top = std::numeric_limits<float>::max();
    // 1e300 becomes the largest float and -1e300 its negative. NaN and the infinities take the
    // plain cast, which preserves them.
    if (std::isfinite(*d) && (*d > top || *d < -top))
        out = *d > 0 ? static_cast<float>(top) : static_cast<float>(-top);
    else
        out = static_cast<float>(*d);
    return true;
}

bool convertInt32(const core::Value& v, int& out, std::string& error) {
    auto d = v.asNumber();
    if (!d) {
        error = typeMismatch("integer", v);
        return false;
    }
    // The bounds allow for truncation: -2147483648.9 still becomes -2147483648 and 2147483647.9
    // becomes 2147483647, so both pass.
    if (!std::isfinite(*d) || *d <= -2147483649.0 || *d >= 2147483648.0) {
        error = ": number out of the integer range";
        return false;
    }
    out = static_cast<int>(*d);
    return true;
}

bool convertObject(const core::Value& v, core::Object& out, std::string& error) {
    if (const core::Object* o = v.asObject()) {
        // Copies the whole object, so the result does not depend on the source value's lifetime.
        out = *o;
        return true;
    }
    error = typeMismatch("object", v);
    return false;
}

bool convertArray(const core::Value& v, core::Array& out, std::string& error) {
    if (const core::Array* a = v.asArray()) {
        out = *a;
        return true;
    }
    error = typeMismatch("array", v);
    return false;
}

} // namespace vorn::script::detail

#include "platform/script/Convert.h"

namespace vorn::script {

std::string conversionMessage(const std::string& error) {
    return error.starts_with(": ") ? error.substr(2) : error;
}

namespace detail {

bool convertFloat(const core::Value& v, float& out, std::string& error) {
    auto d = v.asNumber();
    if (!d) {
        error = typeMismatch("number", v);
        return false;
    }
    // A finite double beyond the float range would be undefined to cast; hold it to the range.
    constexpr double top = std::numeric_limits<float>::max();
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
    if (!std::isfinite(*d) || *d <= -2147483649.0 || *d >= 2147483648.0) {
        error = ": number out of the integer range";
        return false;
    }
    out = static_cast<int>(*d);
    return true;
}

bool convertObject(const core::Value& v, core::Object& out, std::string& error) {
    if (const core::Object* o = v.asObject()) {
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

} // namespace detail
} // namespace vorn::script

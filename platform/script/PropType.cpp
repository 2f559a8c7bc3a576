/*
 * Converts a core::Value to the C++ value of a prop, with the unnamed last parameter serving only
 * to select the overload. Null is accepted by each overload and becomes null, an unset string,
 * false or 0; a type that does not fit gives false and a reason.
 */
#include "platform/script/PropType.h"

#include "platform/script/Convert.h"

#include <cmath>

namespace vorn::script::prop {

bool convert(const core::Value& value, Dictionary::type& out, std::string& error, Dictionary) {
    if (!value.isNull() && !value.isObject()) {
        error = detail::typeMismatch("object", value.type());
        return false;
    }
    // Copies the value whole, null included, without looking at its members.
    out = value;
    return true;
}

bool convert(const core::Value& value, Array::type& out, std::string& error, Array) {
    if (!value.isNull() && !value.isArray()) {
        error = detail::typeMismatch("array", value.type());
        return false;
    }
    out = value;
    return true;
}

bool convert(const core::Value& value, String::type& out, std::string& error, String) {
    if (value.isNull()) {
        // Unset, which stays distinct from an empty string.
        out.reset();
        return true;
    }
    if (const std::string* s = value.asString()) {
        out = *s;
        return true;
    }
    error = detail::typeMismatch("string", value.type());
    return false;
}

bool convert(const core::Value& value, Boolean::type& out, std::string& error, Boolean) {
    if (value.isNull()) {
        out = false;
        return true;
    }
    if (auto b = value.asBool()) {
        out = *b;
        return true;
    }
    if (auto d = value.asNumber()) {
        // Follows script truthiness: 0 and -0 give false, 0.5 gives true. NaN needs its own test
        // because NaN != 0 holds.
        out = *d != 0 && !std::isnan(*d);
        return true;
    }
    error = detail::typeMismatch("boolean", value.type());
    return false;
}

bool convert(const core::Value& value, Integer::type& out, std::string& error, Integer) {
    if (value.isNull()) {
        out = 0;
        return true;
    }
    // Only null is special here; convertValue decides about the rest and fills in error.
    return convertValue(value, out, error);
}

bool convert(const core::Value& value, Float::type& out, std::string& error, Float) {
    if (value.isNull()) {
        out = 0;
        return true;
    }
    return convertValue(value, out, error);
}

bool convert(const core::Value& value, Double::type& out, std::string& error, Double) {
    if (value.isNull()) {
        out = 0;
        return true;
    }
    return convertValue(value, out, error);
}

} // namespace vorn::script::prop

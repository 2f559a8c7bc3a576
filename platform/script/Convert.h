#pragma once

#include "platform/script/Record.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace vorn::script {

// Conversion of script values to the native types that props and async-function arguments take:
// the conversions of Record.h (strings, numbers, booleans, integers, floats, values, dictionaries,
// arrays, optionals, lists, string-keyed maps and records). On failure the conversion answers false
// and `error` says where and why (": expected number, got string",
// "rows[0].items[1].played: expected number, got string").
template <typename T> bool fromScript(const core::Value& value, T& out, std::string& error) {
    return convertValue(value, out, error);
}

// The conversion's reason without its leading ": ".
std::string conversionMessage(const std::string& error);

// Converts script arguments to a tuple of parameters. Missing trailing arguments count as null
// (so optional parameters may be left out); more arguments than parameters fail.
template <typename... Params>
bool argumentsFromScript(const core::Array& args, std::tuple<Params...>& out, std::string& error) {
    if (args.size() > sizeof...(Params)) {
        error = ": received " + std::to_string(args.size()) + " arguments, but " +
                std::to_string(sizeof...(Params)) + " were expected";
        return false;
    }
    bool ok = true;
    std::size_t index = 0;
    auto one = [&](auto& slot) {
        if (!ok) return;
        static const core::Value null;
        const core::Value& arg = index < args.size() ? args[index] : null;
        if (!fromScript(arg, slot, error)) {
            error = detail::prefixPath("argument " + std::to_string(index), error);
            ok = false;
        }
        ++index;
    };
    std::apply([&](auto&... slots) { (one(slots), ...); }, out);
    return ok;
}

} // namespace vorn::script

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

// Conversion of script values to the native types that props and async-function arguments take.
//
// Beyond the record types of Record.h (std::string, double, std::int64_t, bool, std::optional<T>,
// std::vector<T>, records) a parameter may be:
//   core::Value   any value, unchanged;
//   core::Object  a dictionary;  core::Array  an array;
//   float         a number, held to the float range (infinities and NaN stay what they are);
//   int           a finite number within the 32-bit range, fraction dropped;
//   std::map<std::string, T>  a dictionary whose values all convert to T.
// On failure the conversion answers false and `error` says where and why, as Record.h does
// (": expected number, got string", "rows[0].items[1].played: expected number, got string").
template <typename T> bool fromScript(const core::Value& value, T& out, std::string& error);

// The conversion's reason without its leading ": ".
std::string conversionMessage(const std::string& error);

namespace detail {
template <typename T> struct IsMap : std::false_type {};
template <typename T> struct IsMap<std::map<std::string, T>> : std::true_type {};
bool convertFloat(const core::Value& v, float& out, std::string& error);
bool convertInt32(const core::Value& v, int& out, std::string& error);
bool convertObject(const core::Value& v, core::Object& out, std::string& error);
bool convertArray(const core::Value& v, core::Array& out, std::string& error);
} // namespace detail

template <typename T> bool fromScript(const core::Value& value, T& out, std::string& error) {
    if constexpr (std::is_same_v<T, core::Value>) {
        out = value;
        return true;
    } else if constexpr (std::is_same_v<T, core::Object>) {
        return detail::convertObject(value, out, error);
    } else if constexpr (std::is_same_v<T, core::Array>) {
        return detail::convertArray(value, out, error);
    } else if constexpr (std::is_same_v<T, float>) {
        return detail::convertFloat(value, out, error);
    } else if constexpr (std::is_same_v<T, int>) {
        return detail::convertInt32(value, out, error);
    } else if constexpr (detail::IsOptional<T>::value) {
        if (value.isNull()) {
            out.reset();
            return true;
        }
        typename T::value_type inner{};
        if (!fromScript(value, inner, error)) return false;
        out = std::move(inner);
        return true;
    } else if constexpr (detail::IsVector<T>::value) {
        const core::Array* array = value.asArray();
        if (!array) {
            error = detail::typeMismatch("array", value);
            return false;
        }
        T result;
        result.reserve(array->size());
        for (std::size_t i = 0; i < array->size(); ++i) {
            typename T::value_type element{};
            if (!fromScript((*array)[i], element, error)) {
                error = detail::prefixPath("[" + std::to_string(i) + "]", error);
                return false;
            }
            result.push_back(std::move(element));
        }
        out = std::move(result);
        return true;
    } else if constexpr (detail::IsMap<T>::value) {
        const core::Object* object = value.asObject();
        if (!object) {
            error = detail::typeMismatch("object", value);
            return false;
        }
        T result;
        for (const auto& [key, element] : *object) {
            typename T::mapped_type converted{};
            if (!fromScript(element, converted, error)) {
                error = detail::prefixPath(key, error);
                return false;
            }
            result[key] = std::move(converted);
        }
        out = std::move(result);
        return true;
    } else {
        return convertValue(value, out, error);
    }
}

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

#pragma once

#include "platform/core/Value.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vorn::script {

// Records: plain structures filled by field name from a script object.
//
// A record type R declares its fields, with their defaults at the declaration, and lists them once:
//
//     struct StageChip {
//         std::string label;
//         std::string kind = "plain";
//         static void describe(RecordReader& r, StageChip& c) {
//             r.field("label", c.label);
//             r.field("kind", c.kind);
//         }
//     };
//
// Filling: a default record, then each listed field in order whose key the object has (keys match
// exactly) is converted and stored; absent keys keep the default; keys that name no field are ignored.
// Any value that cannot be converted (another type; null for a field that is not optional; a failing
// element of a list) fails the whole record, and the partly filled record is dropped.
//
// Field types (the same conversions serve props and async-function arguments):
//   std::string (strings), double (numbers), bool,
//   std::int64_t and int (finite numbers within the 64- or 32-bit range, fraction dropped),
//   float (a number, held to the float range; infinities and NaN stay what they are),
//   core::Value (any value, unchanged), core::Object (a dictionary), core::Array (an array),
//   std::optional<T> (null gives none), std::vector<T> (arrays, element by element),
//   std::map<std::string, T> (a dictionary whose values all convert to T), and other records.

class RecordReader;

namespace detail {
// Builds "items[1].chips[0].label: expected string, got number" from the inside out.
std::string prefixPath(const std::string& prefix, const std::string& inner);
} // namespace detail

template <typename T>
concept Record = requires(RecordReader& r, T& t) {
    T::describe(r, t);
};

// Converts one script value to T; on failure answers false and sets `error`, naming where it failed.
template <typename T> bool convertValue(const core::Value& value, T& out, std::string& error);

class RecordReader {
public:
    RecordReader(const core::Object& object, std::string& error) : object(object), error(error) {}

    template <typename T> void field(std::string_view key, T& out) {
        if (failed) return;
        // Script objects mostly hold a record's keys in its own order: each is found at once.
        const core::Value* v = object.find(key, cursor);
        if (!v) return;
        if (!convertValue(*v, out, error)) {
            error = detail::prefixPath(std::string(key), error);
            failed = true;
        }
    }

    bool ok() const { return !failed; }

private:
    const core::Object& object;
    std::string& error;
    std::size_t cursor = 0;
    bool failed = false;
};

namespace detail {
bool convertString(const core::Value& v, std::string& out, std::string& error);
bool convertNumber(const core::Value& v, double& out, std::string& error);
bool convertInteger(const core::Value& v, std::int64_t& out, std::string& error);
bool convertBool(const core::Value& v, bool& out, std::string& error);
bool convertFloat(const core::Value& v, float& out, std::string& error);
bool convertInt32(const core::Value& v, int& out, std::string& error);
bool convertObject(const core::Value& v, core::Object& out, std::string& error);
bool convertArray(const core::Value& v, core::Array& out, std::string& error);
std::string typeMismatch(const char* expected, const core::Value& got);

template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T> struct IsVector : std::false_type {};
template <typename T> struct IsVector<std::vector<T>> : std::true_type {};
template <typename T> struct IsMap : std::false_type {};
template <typename T> struct IsMap<std::map<std::string, T>> : std::true_type {};
} // namespace detail

template <typename T> bool convertValue(const core::Value& value, T& out, std::string& error) {
    if constexpr (std::is_same_v<T, std::string>) {
        return detail::convertString(value, out, error);
    } else if constexpr (std::is_same_v<T, bool>) {
        return detail::convertBool(value, out, error);
    } else if constexpr (std::is_same_v<T, double>) {
        return detail::convertNumber(value, out, error);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return detail::convertInteger(value, out, error);
    } else if constexpr (std::is_same_v<T, int>) {
        return detail::convertInt32(value, out, error);
    } else if constexpr (std::is_same_v<T, float>) {
        return detail::convertFloat(value, out, error);
    } else if constexpr (std::is_same_v<T, core::Value>) {
        out = value;
        return true;
    } else if constexpr (std::is_same_v<T, core::Object>) {
        return detail::convertObject(value, out, error);
    } else if constexpr (std::is_same_v<T, core::Array>) {
        return detail::convertArray(value, out, error);
    } else if constexpr (detail::IsOptional<T>::value) {
        if (value.isNull()) {
            out.reset();
            return true;
        }
        typename T::value_type inner{};
        if (!convertValue(value, inner, error)) return false;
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
            if (!convertValue((*array)[i], element, error)) {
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
            if (!convertValue(element, converted, error)) {
                error = detail::prefixPath(key, error);
                return false;
            }
            result[key] = std::move(converted);
        }
        out = std::move(result);
        return true;
    } else {
        static_assert(Record<T>, "no script conversion for this type");
        const core::Object* object = value.asObject();
        if (!object) {
            error = detail::typeMismatch("object", value);
            return false;
        }
        T record{};
        RecordReader reader(*object, error);
        T::describe(reader, record);
        if (!reader.ok()) return false;
        out = std::move(record);
        return true;
    }
}

// Fills a record from a script value; none (with the reason in `error`) when the conversion fails.
template <Record R> std::optional<R> recordFromValue(const core::Value& value, std::string* error = nullptr) {
    std::string why;
    R record{};
    if (!convertValue(value, record, why)) {
        if (error) *error = why.starts_with(": ") ? why.substr(2) : why;
        return std::nullopt;
    }
    return record;
}

} // namespace vorn::script

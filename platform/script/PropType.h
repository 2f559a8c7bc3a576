#pragma once

#include "platform/core/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::script {

// The runtime's type names of view-manager props. Each names the native type that a view's setter
// receives; a null (or absent) value gives the type's empty value, as the runtime resets a prop the
// script stops sending. A value of another type fails, and the prop is skipped.
namespace prop {

struct Dictionary { // a dictionary, or null for none
    static constexpr std::string_view name = "NSDictionary";
    using type = core::Value;
};
struct Array { // an array, or null for none
    static constexpr std::string_view name = "NSArray";
    using type = core::Value;
};
struct String { // none for null
    static constexpr std::string_view name = "NSString";
    using type = std::optional<std::string>;
};
struct Boolean { // a boolean, or a number read as non-zero; null gives false
    static constexpr std::string_view name = "BOOL";
    using type = bool;
};
struct Integer { // a finite number within the 64-bit range, fraction dropped; null gives 0
    static constexpr std::string_view name = "NSInteger";
    using type = std::int64_t;
};
struct Float { // a number held to the float range; null gives 0
    static constexpr std::string_view name = "float";
    using type = float;
};
struct Double { // a number; null gives 0
    static constexpr std::string_view name = "double";
    using type = double;
};

// The marker that makes the runtime call the manager's own setter with the raw value and the view.
inline constexpr std::string_view custom = "__custom__";
// The type of event props: the view receives a block that sends the event to the script.
inline constexpr std::string_view bubblingEvent = "BubblingEventBlock";

// The runtime's conversion for one type name; false (with the reason in `error`) when the value
// has another type. Custom setters use these for "the runtime's string conversion" and the like.
bool convert(const core::Value& value, Dictionary::type& out, std::string& error, Dictionary);
bool convert(const core::Value& value, Array::type& out, std::string& error, Array);
bool convert(const core::Value& value, String::type& out, std::string& error, String);
bool convert(const core::Value& value, Boolean::type& out, std::string& error, Boolean);
bool convert(const core::Value& value, Integer::type& out, std::string& error, Integer);
bool convert(const core::Value& value, Float::type& out, std::string& error, Float);
bool convert(const core::Value& value, Double::type& out, std::string& error, Double);

// Shorthand for custom setters: the converted value, or none when the value has another type.
template <typename Type> std::optional<typename Type::type> as(const core::Value& value) {
    typename Type::type out{};
    std::string error;
    if (!convert(value, out, error, Type{})) return std::nullopt;
    return out;
}

} // namespace prop
} // namespace vorn::script

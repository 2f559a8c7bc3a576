#pragma once

#include "platform/core/Value.h"

#include <array>
#include <cstddef>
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
// Filling: a default record, then each member of the object whose key names a field (keys match
// exactly; the keys given to `field` are string literals, each once) is converted and stored;
// absent keys keep the default; keys that name no field are ignored. Any value that cannot be
// converted (another type; null for a field that is not optional; a failing element of a list)
// fails the whole record, and the partly filled record is dropped.
//
// Field types (the same conversions serve props and async-function arguments):
//   std::string (strings), double (numbers), bool,
//   std::int64_t and int (finite numbers within the 64- or 32-bit range, fraction dropped),
//   float (a number, held to the float range; infinities and NaN stay what they are),
//   core::Value (any value, unchanged), core::Object (a dictionary), core::Array (an array),
//   std::optional<T> (null gives none), std::vector<T> (arrays, element by element),
//   std::map<std::string, T> (a dictionary whose values all convert to T), and other records.
//
// A conversion reads its value through a ValueSource: a core::Value, or (for props, on the script
// thread) the script's own value, read without making a core::Value of it first.

// A script value as a conversion reads it.
class ValueSource {
public:
    using Kind = core::Value::Type;

    class MemberVisitor {
    public:
        virtual bool visit(std::string_view key, ValueSource& value, std::string& error) = 0;

    protected:
        ~MemberVisitor() = default;
    };
    class ElementVisitor {
    public:
        virtual bool visit(std::size_t index, ValueSource& element, std::string& error) = 0;

    protected:
        ~ElementVisitor() = default;
    };

    virtual ~ValueSource() = default;
    // The value's kind; false, with the reason, for a value that cannot be read at all.
    virtual bool kind(Kind& out, std::string& error) = 0;
    // The reads below are for the kind that kind() answered.
    virtual bool boolean() = 0;
    virtual double number() = 0;
    virtual bool text(std::string& out, std::string& error) = 0;
    // The elements in order, or the members in the object's order, each handed to the visitor;
    // false as soon as one fails. `count` is told the number of elements first.
    virtual bool elements(std::size_t& count, ElementVisitor& visit, std::string& error) = 0;
    virtual bool members(MemberVisitor& visit, std::string& error) = 0;
    // The whole value as a core::Value.
    virtual bool value(core::Value& out, std::string& error) = 0;
    // Whether a value that no field takes could still be read (it is read for nothing).
    virtual bool check(std::string& error) = 0;
};

// A core::Value as a ValueSource.
class ValueReader final : public ValueSource {
public:
    explicit ValueReader(const core::Value& value) : source(value) {}
    bool kind(Kind& out, std::string& error) override;
    bool boolean() override;
    double number() override;
    bool text(std::string& out, std::string& error) override;
    bool elements(std::size_t& count, ElementVisitor& visit, std::string& error) override;
    bool members(MemberVisitor& visit, std::string& error) override;
    bool value(core::Value& out, std::string& error) override;
    bool check(std::string& error) override;

private:
    const core::Value& source;
};

class RecordReader;

template <typename T>
concept Record = requires(RecordReader& r, T& t) {
    T::describe(r, t);
};

// Converts one value to T; on failure answers false and sets `error`, naming where it failed.
template <typename T> bool convertSource(ValueSource& value, T& out, std::string& error);
template <typename T> bool convertValue(const core::Value& value, T& out, std::string& error) {
    ValueReader reader(value);
    return convertSource(reader, out, error);
}

// The fields a record's describe() lists, then the filling of them from an object.
class RecordReader {
public:
    template <typename T> void field(std::string_view key, T& out) { add(key, &out, &convertField<T>); }

    // Fills the listed fields from the object's members.
    bool read(ValueSource& object, std::string& error);

private:
    using Convert = bool (*)(ValueSource& value, void* out, std::string& error);
    struct Field {
        std::string_view key;
        void* out = nullptr;
        Convert convert = nullptr;
    };
    template <typename T> static bool convertField(ValueSource& value, void* out, std::string& error) {
        return convertSource(value, *static_cast<T*>(out), error);
    }
    void add(std::string_view key, void* out, Convert convert);
    const Field* find(std::string_view key, std::size_t& cursor) const;

    // Records have few fields: these need no allocation.
    std::array<Field, 24> fields;
    std::size_t count = 0;
    std::vector<Field> more;
};

namespace detail {
// Builds "items[1].chips[0].label: expected string, got number" from the inside out.
std::string prefixPath(const std::string& prefix, const std::string& inner);
std::string typeMismatch(const char* expected, ValueSource::Kind got);
bool integerFrom(double d, std::int64_t& out, std::string& error);
bool int32From(double d, int& out, std::string& error);
float floatFrom(double d);

template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T> struct IsVector : std::false_type {};
template <typename T> struct IsVector<std::vector<T>> : std::true_type {};
template <typename T> struct IsMap : std::false_type {};
template <typename T> struct IsMap<std::map<std::string, T>> : std::true_type {};

// Whether the kind is the one wanted; otherwise says what was expected and what came.
bool expectKind(ValueSource::Kind kind, ValueSource::Kind want, const char* name, std::string& error);
} // namespace detail

template <typename T> bool convertSource(ValueSource& value, T& out, std::string& error) {
    using Kind = ValueSource::Kind;
    Kind kind = Kind::Null;
    if (!value.kind(kind, error)) return false;
    if constexpr (std::is_same_v<T, std::string>) {
        return detail::expectKind(kind, Kind::String, "string", error) && value.text(out, error);
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!detail::expectKind(kind, Kind::Bool, "boolean", error)) return false;
        out = value.boolean();
        return true;
    } else if constexpr (std::is_same_v<T, double>) {
        if (!detail::expectKind(kind, Kind::Number, "number", error)) return false;
        out = value.number();
        return true;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return detail::expectKind(kind, Kind::Number, "integer", error) &&
               detail::integerFrom(value.number(), out, error);
    } else if constexpr (std::is_same_v<T, int>) {
        return detail::expectKind(kind, Kind::Number, "integer", error) &&
               detail::int32From(value.number(), out, error);
    } else if constexpr (std::is_same_v<T, float>) {
        if (!detail::expectKind(kind, Kind::Number, "number", error)) return false;
        out = detail::floatFrom(value.number());
        return true;
    } else if constexpr (std::is_same_v<T, core::Value>) {
        return value.value(out, error);
    } else if constexpr (std::is_same_v<T, core::Object> || std::is_same_v<T, core::Array>) {
        constexpr bool isObject = std::is_same_v<T, core::Object>;
        if (!detail::expectKind(kind, isObject ? Kind::Object : Kind::Array, isObject ? "object" : "array",
                                error))
            return false;
        core::Value whole;
        if (!value.value(whole, error)) return false;
        if constexpr (isObject)
            out = *whole.asObject();
        else
            out = *whole.asArray();
        return true;
    } else if constexpr (detail::IsOptional<T>::value) {
        if (kind == Kind::Null) {
            out.reset();
            return true;
        }
        typename T::value_type inner{};
        if (!convertSource(value, inner, error)) return false;
        out = std::move(inner);
        return true;
    } else if constexpr (detail::IsVector<T>::value) {
        if (!detail::expectKind(kind, Kind::Array, "array", error)) return false;
        struct Elements final : ValueSource::ElementVisitor {
            T result;
            bool visit(std::size_t index, ValueSource& element, std::string& error) override {
                if (result.capacity() == 0) result.reserve(count);
                if (convertSource(element, result.emplace_back(), error)) return true;
                error = detail::prefixPath("[" + std::to_string(index) + "]", error);
                return false;
            }
            std::size_t count = 0;
        } elements;
        if (!value.elements(elements.count, elements, error)) return false;
        out = std::move(elements.result);
        return true;
    } else if constexpr (detail::IsMap<T>::value) {
        if (!detail::expectKind(kind, Kind::Object, "object", error)) return false;
        struct Members final : ValueSource::MemberVisitor {
            T result;
            bool visit(std::string_view key, ValueSource& member, std::string& error) override {
                typename T::mapped_type converted{};
                if (!convertSource(member, converted, error)) {
                    error = detail::prefixPath(std::string(key), error);
                    return false;
                }
                result[std::string(key)] = std::move(converted);
                return true;
            }
        } members;
        if (!value.members(members, error)) return false;
        out = std::move(members.result);
        return true;
    } else {
        static_assert(Record<T>, "no script conversion for this type");
        if (!detail::expectKind(kind, Kind::Object, "object", error)) return false;
        T record{};
        RecordReader reader;
        T::describe(reader, record);
        if (!reader.read(value, error)) return false;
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

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vorn::core {

class Value;
using Array = std::vector<Value>;

// A string-keyed dictionary that keeps insertion order (the order a script object enumerates in).
class Object {
public:
    using Entry = std::pair<std::string, Value>;

    Object() = default;
    Object(std::initializer_list<Entry> entries);
    // Takes the entries as they are, for a caller that knows no key repeats (the own keys of a
    // script object). A key given twice would be found at its first entry.
    static Object withUniqueKeys(std::vector<Entry> entries);

    // Null when the key is absent (an absent key is not the same as a null value).
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Replaces the value of an existing key in place, else appends.
    void set(std::string key, Value value);
    bool erase(std::string_view key);

    // Defined below Value: a pair holding a Value needs the complete type.
    std::size_t size() const;
    bool empty() const;
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;

    bool operator==(const Object& other) const;

private:
    std::vector<Entry> entries;
};

// A script value: null, boolean, number (double), string, array or dictionary.
class Value {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data(b) {}
    Value(double d) : data(d) {}
    Value(int i) : data(static_cast<double>(i)) {}
    Value(long i) : data(static_cast<double>(i)) {}
    Value(long long i) : data(static_cast<double>(i)) {}
    Value(unsigned i) : data(static_cast<double>(i)) {}
    Value(unsigned long i) : data(static_cast<double>(i)) {}
    Value(unsigned long long i) : data(static_cast<double>(i)) {}
    Value(const char* s) : data(std::string(s)) {}
    Value(std::string s) : data(std::move(s)) {}
    Value(std::string_view s) : data(std::string(s)) {}
    Value(Array a) : data(std::make_shared<Array>(std::move(a))) {}
    Value(Object o) : data(std::make_shared<Object>(std::move(o))) {}

    Type type() const { return static_cast<Type>(data.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isNumber() const { return type() == Type::Number; }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }

    // Typed reads: none when the value is of another type.
    std::optional<bool> asBool() const;
    std::optional<double> asNumber() const;
    const std::string* asString() const;
    const Array* asArray() const;
    const Object* asObject() const;

    // Member lookup on a dictionary; null when this is no dictionary or the key is absent.
    const Value* get(std::string_view key) const;

    bool operator==(const Value& other) const;

    // JSON text; numbers that are whole and small print without a fraction. Non-finite numbers
    // print as null, as JSON has no spelling for them.
    std::string toJson(bool pretty = false) const;
    // Parses JSON text; none on any syntax error.
    static std::optional<Value> fromJson(std::string_view text);

    static const char* typeName(Type t);

private:
    // Arrays and dictionaries are shared between copies; a Value is immutable once built.
    std::variant<std::monostate, bool, double, std::string, std::shared_ptr<Array>, std::shared_ptr<Object>>
        data;
};

inline std::size_t Object::size() const {
    return entries.size();
}
inline bool Object::empty() const {
    return entries.empty();
}
inline std::vector<Object::Entry>::const_iterator Object::begin() const {
    return entries.begin();
}
inline std::vector<Object::Entry>::const_iterator Object::end() const {
    return entries.end();
}

} // namespace vorn::core

/*
 * Reads script values into C++ fields and builds the error texts for values that do not fit. A
 * record's describe() first lists its fields through add(), then read() walks the object's members
 * and hands each to the converter that find() picks for its key. The first failure ends the walk,
 * and each level on the way out puts its own key or index in front of the error.
 */
#include "platform/script/Record.h"

#include <cmath>
#include <limits>

namespace vorn::script {

namespace detail {

std::string typeMismatch(const char* expected, ValueSource::Kind got) {
    return std::string(": expected ") + expected + ", got " + core::Value::typeName(got);
}

bool expectKind(ValueSource::Kind kind, ValueSource::Kind want, const char* name, std::string& error) {
    if (kind == want) return true;
    error = typeMismatch(name, kind);
    return false;
}

// Reasons start with ":" and list positions with "[", so these join without a dot. For example
// "label" and ": expected string, got number" give "label: expected string, got number"; then
// "chips" and "[0].label: ..." give "chips[0].label: ...".
std::string prefixPath(const std::string& prefix, const std::string& inner) {
    if (inner.starts_with(":") || inner.starts_with("[")) return prefix + inner;
    return prefix + "." + inner;
}

// The lower bound, -2^63, is itself a valid result, while the upper bound, 2^63, is the first
// double too large, hence "<" on one side and ">=" on the other.
bool integerFrom(double d, std::int64_t& out, std::string& error) {
    // Only numbers that have a 64-bit integer value convert; the cast would be undefined otherwise.
    if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
        error = ": number out of the integer range";
        return false;
    }
    out = static_cast<std::int64_t>(d);
    return true;
}

// The fraction is dropped after the check, so -2147483648.5 is accepted and gives -2147483648;
// hence the lower bound lies one below the smallest int.
bool int32From(double d, int& out, std::string& error) {
    if (!std::isfinite(d) || d <= -2147483649.0 || d >= 2147483648.0) {
        error = ": number out of the integer range";
        return false;
    }
    out = static_cast<int>(d);
    return true;
}

float floatFrom(double d) {
    // A finite double beyond the float range would be undefined to cast; hold it to the range.
    constexpr double top = std::numeric_limits<float>::max();
    // Infinities and NaN pass by this branch and keep their meaning in the cast; 1e300 becomes the
    // largest float.
    if (std::isfinite(d) && (d > top || d < -top))
        return d > 0 ? static_cast<float>(top) : static_cast<float>(-top);
    return static_cast<float>(d);
}

} // namespace detail

bool ValueReader::kind(Kind& out, std::string&) {
    out = source.type();
    return true;
}

bool ValueReader::boolean() {
    return source.asBool().value_or(false);
}

double ValueReader::number() {
    return source.asNumber().value_or(0);
}

bool ValueReader::text(std::string& out, std::string&) {
    if (const std::string* s = source.asString()) out = *s;
    return true;
}

bool ValueReader::elements(std::size_t& count, ElementVisitor& visit, std::string& error) {
    const core::Array* array = source.asArray();
    // Set before the first visit, because the vector conversion passes its visitor's own count
    // here and reserves space from it.
    count = array ? array->size() : 0;
    for (std::size_t i = 0; i < count; ++i) {
        ValueReader element((*array)[i]);
        if (!visit.visit(i, element, error)) return false;
    }
    return true;
}

bool ValueReader::members(MemberVisitor& visit, std::string& error) {
    const core::Object* object = source.asObject();
    if (!object) return true;
    for (const auto& [key, member] : *object) {
        ValueReader value(member);
        if (!visit.visit(key, value, error)) return false;
    }
    return true;
}

bool ValueReader::value(core::Value& out, std::string&) {
    out = source;
    return true;
}

bool ValueReader::check(std::string&) {
    return true;
}

// The first 24 fields go into the array and later ones into the vector, so field number 25 is
// more[0]. `count` covers both.
void RecordReader::add(std::string_view key, void* out, Convert convert) {
    if (count < fields.size())
        fields[count] = {key, out, convert};
    else
        more.push_back({key, out, convert});
    ++count;
}

// The search starts after the last hit and wraps round once. With fields a, b, c and a cursor at
// 1, key "c" is found at the second look and "a" at the third. A key that is not listed costs one
// full round and leaves the cursor where it was.
const RecordReader::Field* RecordReader::find(std::string_view key, std::size_t& cursor) const {
    // Objects mostly hold a record's keys in its own order: each is found at the first look.
    std::size_t i = cursor < count ? cursor : 0;
    for (std::size_t k = 0; k < count; ++k) {
        const Field& f = i < fields.size() ? fields[i] : more[i - fields.size()];
        if (f.key == key) {
            cursor = i + 1;
            return &f;
        }
        if (++i == count) i = 0;
    }
    return nullptr;
}

bool RecordReader::read(ValueSource& object, std::string& error) {
    struct Members final : ValueSource::MemberVisitor {
        explicit Members(const RecordReader& reader) : reader(reader) {}
        bool visit(std::string_view key, ValueSource& member, std::string& error) override {
            const Field* f = reader.find(key, cursor);
            // A key that names no field is ignored, once it could be read.
            bool ok = f ? f->convert(member, f->out, error) : member.check(error);
            if (!ok) error = detail::prefixPath(std::string(key), error);
            return ok;
        }
        const RecordReader& reader;
        std::size_t cursor = 0;
    } members(*this);
    return object.members(members, error);
}

} // namespace vorn::script

/*
 * Carries values between SpiderMonkey and core::Value in both directions, and renders script
 * values as text. toValue copies a value recursively through Converter, while readWhereItIs hands
 * out ScriptReaders that walk the same value without copying it first. Both paths rest on kindOf,
 * crossesAsNothing and keyOf, so a change to one of those rules changes both alike. fromValue goes
 * the other way, building script arrays and objects recursively. Getters and allocations can run
 * the garbage collector, so engine values held across such calls sit in Rooted variables.
 */
#include "platform/script/JsConvert.h"

#include <js/CharacterEncoding.h>
#include <js/String.h>

#include <js/Array.h>
#include <js/Conversions.h>
#include <js/JSON.h>
#include <js/Object.h>
#include <js/PropertyAndElement.h>
#include <js/String.h>
#include <js/ValueArray.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace vorn::script::jsvalue {
namespace {

// Eight characters at a time: whether no byte has its high bit set.
bool isAscii(const char* chars, std::size_t length) {
    std::uint64_t high = 0;
    std::size_t i = 0;
    // The words are only OR-ed together, so one test at the end covers the whole text. With 11
    // characters, one pass here takes bytes 0 to 7 and the loop below takes bytes 8 to 10.
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        // memcpy reads the word without needing chars + i to be aligned for a 64-bit load.
        std::memcpy(&word, chars + i, 8);
        high |= word;
    }
    // The leftover bytes all land in the lowest byte of high, whose top bit the mask also tests.
    // An empty text leaves high at 0 and counts as ASCII.
    for (; i < length; ++i)
        high |= static_cast<unsigned char>(chars[i]);
    return (high & 0x8080808080808080ull) == 0;
}

// Whether a member value is one that crosses as nothing (dropped from objects, null in arrays).
bool crossesAsNothing(JSContext* cx, JS::HandleValue v) {
    // Null is not among these: it crosses as a real member or element.
    if (v.isUndefined() || v.isSymbol()) return true;
    (void)cx;
    return v.isObject() && JS::IsCallable(&v.toObject());
}

// A property key as text: strings as they are, integers in decimal; false for symbols.
bool keyOf(JSContext* cx, JS::HandleId id, std::string& key) {
    if (id.isString()) {
        JS::RootedString s(cx, id.toString());
        key = toUtf8(cx, s);
        return true;
    }
    if (id.isInt()) {
        key = std::to_string(id.toInt());
        return true;
    }
    return false;
}

// What a value crosses as, at a nesting depth; false, with the reason, for what cannot cross (a
// BigInt, a function, an object nested too deep), or when the engine fails (an exception is then
// pending).
bool kindOf(JSContext* cx, JS::HandleValue v, int depth, ValueSource::Kind& kind, std::string& error) {
    using Kind = ValueSource::Kind;
    // The order of the tests matters. Scalars never reach the depth test, and a function gets its
    // own reason at any depth. With maxDepth at 48 and the outermost value at depth 0, an object
    // at depth 47 passes and one at depth 48 fails, while a number at depth 48 still crosses.
    if (v.isNullOrUndefined()) {
        kind = Kind::Null;
    } else if (v.isBoolean()) {
        kind = Kind::Bool;
    } else if (v.isNumber()) {
        kind = Kind::Number;
    } else if (v.isString()) {
        kind = Kind::String;
    } else if (v.isBigInt()) {
        error = ": a BigInt cannot cross to native code";
        return false;
    } else if (!v.isObject() || JS::IsCallable(&v.toObject())) {
        error = ": a function cannot cross to native code";
        return false;
    } else if (depth >= maxDepth) {
        error = ": nested too deeply (a cycle?)";
        return false;
    } else {
        JS::RootedObject object(cx, &v.toObject());
        bool isArray = false;
        // This failure adds no text to error; the engine's pending exception holds the reason.
        if (!JS::IsArrayObject(cx, object, &isArray)) return false;
        kind = isArray ? Kind::Array : Kind::Object;
    }
    return true;
}

// One conversion of a script value. Keeps a list of property keys per nesting depth, so that the
// objects of a long array do not each allocate one.
class Converter {
public:
    explicit Converter(JSContext* cx) : cx(cx) {}

    // The recursion runs through here: convertArray and convertObject call back with depth + 1 for
    // what they contain. kindOf goes first, so that toBoolean, toNumber, toString and toObject
    // below are called only on a value of the matching type.
    bool convert(JS::HandleValue v, core::Value& out, int depth, std::string& error) {
        ValueSource::Kind kind = ValueSource::Kind::Null;
        if (!kindOf(cx, v, depth, kind, error)) return false;
        switch (kind) {
        case ValueSource::Kind::Null:
            out = core::Value();
            return true;
        case ValueSource::Kind::Bool:
            out = core::Value(v.toBoolean());
            return true;
        case ValueSource::Kind::Number:
            out = core::Value(v.toNumber());
            return true;
        case ValueSource::Kind::String: {
            JS::RootedString s(cx, v.toString());
            out = core::Value(toUtf8(cx, s));
            return true;
        }
        case ValueSource::Kind::Array:
        case ValueSource::Kind::Object:
            break;
        }
        JS::RootedObject object(cx, &v.toObject());
        return kind == ValueSource::Kind::Array ? convertArray(object, out, depth, error)
                                                : convertObject(object, out, depth, error);
    }

private:
    bool convertArray(JS::HandleObject object, core::Value& out, int depth, std::string& error) {
        std::uint32_t length = 0;
        if (!JS::GetArrayLength(cx, object, &length)) return false;
        // Tested before the reserve below, so a sparse array with a huge length is refused before
        // memory is set aside for it or an element is read.
        if (length > maxArrayLength) {
            error = ": an array of " + std::to_string(length) + " elements is too long";
            return false;
        }
        core::Array array;
        array.reserve(length);
        JS::RootedValue element(cx);
        // The length was read once, before any getter ran; elements that a getter appends during
        // the loop are not picked up.
        for (std::uint32_t i = 0; i < length; ++i) {
            if (!JS_GetElement(cx, object, i, &element)) return false;
            // The slot is added before the element is judged, so a value that crosses as nothing
            // leaves a null and later elements keep their index: [1, undefined, 2] becomes [1,
            // null, 2]. The reference stays valid through the recursion, because this array grows
            // again only on the next pass.
            core::Value& converted = array.emplace_back();
            if (!crossesAsNothing(cx, element) && !convert(element, converted, depth + 1, error)) {
                error = "[" + std::to_string(i) + "]" + error;
                return false;
            }
        }
        out = core::Value(std::move(array));
        return true;
    }

    bool convertObject(JS::HandleObject object, core::Value& out, int depth, std::string& error) {
        // The list stays in use for the whole loop below. Nested objects are converted at depth +
        // 1 or deeper and so fill other lists.
        JS::PersistentRooted<JS::IdVector>& ids = idsAt(depth);
        ids.clear();
        // The keys are collected before the first getter runs, so members that a getter adds are
        // not picked up.
        if (!JS_Enumerate(cx, object, &ids)) return false;
        std::vector<core::Object::Entry> entries;
        entries.reserve(ids.length());
        JS::RootedValue member(cx);
        JS::RootedId id(cx);
        for (std::size_t i = 0; i < ids.length(); ++i) {
            id = ids[i];
            std::string key;
            if (!keyOf(cx, id, key)) continue;
            if (!JS_GetPropertyById(cx, object, id, &member)) return false;
            if (crossesAsNothing(cx, member)) continue;
            // Added only after the checks above, so a skipped key leaves no entry behind.
            auto& [name, converted] = entries.emplace_back();
            name = std::move(key);
            if (!convert(member, converted, depth + 1, error)) {
                // The path grows from the inside out as the recursion unwinds, with a dot only
                // before a further member name. For {a: {b: [1n]}} the text starts as ": a BigInt
                // cannot cross to native code", then gains "[0]", "b" and "a." in front, ending as
                // "a.b[0]: a BigInt cannot cross to native code".
                error = (error.starts_with("[") || error.starts_with(":") ? name : name + ".") + error;
                return false;
            }
        }
        // An object's own keys are unique.
        out = core::Value(core::Object::withUniqueKeys(std::move(entries)));
        return true;
    }

public:
    JSContext* const cx;

    // Makes the lists up to this depth on first use. The caller keeps the returned reference while
    // deeper levels call this again and idLists grows; the unique_ptr keeps each list at a fixed
    // address when the vector moves its elements.
    JS::PersistentRooted<JS::IdVector>& idsAt(int depth) {
        while (static_cast<int>(idLists.size()) <= depth)
            idLists.push_back(std::make_unique<JS::PersistentRooted<JS::IdVector>>(cx, JS::IdVector(cx)));
        return *idLists[static_cast<std::size_t>(depth)];
    }

private:
    // PersistentRooted, because Rooted is meant for stack variables released in reverse order, and
    // these lists live on the heap for as long as the Converter does.
    std::vector<std::unique_ptr<JS::PersistentRooted<JS::IdVector>>> idLists;
};

// A script value read where it is, by the rules by which it would cross: what crossing drops from
// an object is absent, what it makes null in an array reads as null, and what it refuses (a
// BigInt, a function, nesting too deep, an array too long) fails the read with the same reason.
// Members and elements are read in the order crossing reads them, each getter once.
class ScriptReader final : public ValueSource {
public:
    // The handle points at the caller's rooted value and does not copy it, so a reader must not
    // outlive that variable. In elements and members the variable is overwritten on each pass, so
    // a nested reader is good only during its own visit.
    ScriptReader(Converter& converter, JS::HandleValue v, int depth)
        : converter(converter), v(v), depth(depth) {}

    bool kind(Kind& out, std::string& error) override {
        // Only a success is remembered; after a failure, another call runs kindOf again and fills
        // in error again.
        if (!known) {
            Kind found = Kind::Null;
            if (!kindOf(converter.cx, v, depth, found, error)) return false;
            known = found;
        }
        out = *known;
        return true;
    }
    // Answers false for a value of another type, as number answers 0. text, elements and members
    // have no such fallback: they need a value whose kind is String, Array or Object respectively.
    bool boolean() override { return v.isBoolean() && v.toBoolean(); }
    double number() override { return v.isNumber() ? v.toNumber() : 0; }
    bool text(std::string& out, std::string&) override {
        JS::RootedString s(converter.cx, v.toString());
        out = toUtf8(converter.cx, s);
        return true;
    }

    bool elements(std::size_t& count, ElementVisitor& visit, std::string& error) override {
        JSContext* cx = converter.cx;
        JS::RootedObject object(cx, &v.toObject());
        std::uint32_t length = 0;
        if (!JS::GetArrayLength(cx, object, &length)) return false;
        if (length > maxArrayLength) {
            error = ": an array of " + std::to_string(length) + " elements is too long";
            return false;
        }
        // Set before the first visit, so the visitor can already rely on it when it receives
        // element 0.
        count = length;
        JS::RootedValue element(cx);
        for (std::uint32_t i = 0; i < length; ++i) {
            if (!JS_GetElement(cx, object, i, &element)) return false;
            // Elements cannot be skipped without shifting the indexes, so the nested reader is
            // given a null instead.
            if (crossesAsNothing(cx, element)) element.setNull();
            ScriptReader reader(converter, element, depth + 1);
            // A false from the visitor ends the walk at once, and the getters of later elements do
            // not run.
            if (!visit.visit(i, reader, error)) return false;
        }
        return true;
    }

    bool members(MemberVisitor& visit, std::string& error) override {
        JSContext* cx = converter.cx;
        JS::RootedObject object(cx, &v.toObject());
        // Shared with convertObject at the same depth. A visitor may use the nested reader freely,
        // but calling members or value on this same reader during a visit would refill the list
        // being walked.
        JS::PersistentRooted<JS::IdVector>& ids = converter.idsAt(depth);
        ids.clear();
        if (!JS_Enumerate(cx, object, &ids)) return false;
        JS::RootedValue member(cx);
        JS::RootedId id(cx);
        std::string key;
        for (std::size_t i = 0; i < ids.length(); ++i) {
            id = ids[i];
            if (!keyOf(cx, id, key)) continue;
            if (!JS_GetPropertyById(cx, object, id, &member)) return false;
            if (crossesAsNothing(cx, member)) continue;
            ScriptReader reader(converter, member, depth + 1);
            if (!visit.visit(key, reader, error)) return false;
        }
        return true;
    }

    bool value(core::Value& out, std::string& error) override {
        // Converts from this reader's own depth, so the nesting limit still counts from the
        // outermost value.
        return converter.convert(v, out, depth, error);
    }
    // Makes the full conversion and discards the result, so it refuses exactly what value refuses,
    // and it runs the getters too.
    bool check(std::string& error) override {
        core::Value ignored;
        return value(ignored, error);
    }

private:
    Converter& converter;
    JS::HandleValue v;
    int depth;
    std::optional<Kind> known;
};

bool newString(JSContext* cx, const std::string& text, JS::MutableHandleValue out) {
    JSString* s = JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(text.data(), text.size()));
    if (!s) {
        // Bytes that are no UTF-8 still reach the script, one character per byte.
        JS_ClearPendingException(cx);
        // The char overload widens each byte to the character of the same number: the single byte
        // 0xE9 becomes U+00E9. If this fails as well, its exception stays pending for the caller.
        s = JS_NewStringCopyN(cx, text.data(), text.size());
    }
    if (!s) return false;
    out.setString(s);
    return true;
}

} // namespace

bool toValue(JSContext* cx, JS::HandleValue value, core::Value& out, std::string& error) {
    error.clear();
    bool ok = Converter(cx).convert(value, out, 0, error);
    // Covers engine failures that came back without a text of their own.
    if (!ok && error.empty()) error = ": a getter failed";
    return ok;
}

bool readWhereItIs(JSContext* cx, JS::HandleValue value,
                   const std::function<bool(ValueSource& value)>& read) {
    // One Converter serves the whole read, so all nested readers share its key lists. It and the
    // reader end with this call, so `read` must not keep a reference to the ValueSource.
    Converter converter(cx);
    ScriptReader reader(converter, value, 0);
    return read(reader);
}

// Recurses for arrays and objects, and sets `out` to the new container only once it is filled; a
// failure part way leaves `out` as it was.
bool fromValue(JSContext* cx, const core::Value& value, JS::MutableHandleValue out) {
    switch (value.type()) {
    case core::Value::Type::Null:
        out.setNull();
        return true;
    case core::Value::Type::Bool:
        out.setBoolean(*value.asBool());
        return true;
    case core::Value::Type::Number:
        out.setNumber(*value.asNumber());
        return true;
    case core::Value::Type::String:
        return newString(cx, *value.asString(), out);
    case core::Value::Type::Array: {
        const core::Array& array = *value.asArray();
        JS::RootedObject object(cx, JS::NewArrayObject(cx, array.size()));
        if (!object) return false;
        JS::RootedValue element(cx);
        for (std::size_t i = 0; i < array.size(); ++i) {
            if (!fromValue(cx, array[i], &element)) return false;
            if (!JS_SetElement(cx, object, static_cast<std::uint32_t>(i), element)) return false;
        }
        out.setObject(*object);
        return true;
    }
    case core::Value::Type::Object: {
        JS::RootedObject object(cx, JS_NewPlainObject(cx));
        if (!object) return false;
        JS::RootedValue member(cx);
        for (const auto& [key, v] : *value.asObject()) {
            if (!fromValue(cx, v, &member)) return false;
            JS::RootedValue name(cx);
            if (!newString(cx, key, &name)) return false;
            JS::RootedId id(cx);
            // Going through a value lets the engine choose the form of the key: "7" becomes an
            // integer id, the form that keyOf turns back into "7".
            if (!JS_ValueToId(cx, name, &id)) return false;
            if (!JS_SetPropertyById(cx, object, id, member)) return false;
        }
        out.setObject(*object);
        return true;
    }
    }
    out.setUndefined();
    return true;
}

std::string toUtf8(JSContext* cx, JS::HandleString string) {
    if (!string) return {};
    // By length, not as a C string: a script string may hold NUL characters.
    JSLinearString* linear = JS_EnsureLinearString(cx, string);
    if (!linear) {
        JS_ClearPendingException(cx);
        return {};
    }
    const std::size_t length = JS::GetLinearStringLength(linear);
    if (JS::LinearStringHasLatin1Chars(linear)) {
        // Mostly ASCII, which is its own UTF-8.
        JS::AutoCheckCannotGC noGC;
        const char* chars = reinterpret_cast<const char*>(JS::GetLatin1LinearStringChars(noGC, linear));
        // Latin-1 holds one byte per character, so bytes from 0x80 up are not valid UTF-8 as they
        // stand and take the slower path below. The characters are copied before noGC ends, since
        // a collection may move them.
        if (isAscii(chars, length)) return std::string(chars, length);
    }
    // Sized in UTF-8 bytes, not characters: "né" has 2 characters but needs 3 bytes.
    std::string out(JS::GetDeflatedUTF8StringLength(linear), '\0');
    const std::size_t written =
        JS::DeflateStringToUTF8Buffer(linear, mozilla::Span<char>(out.data(), out.size()));
    out.resize(written);
    return out;
}

std::string describe(JSContext* cx, JS::HandleValue value) {
    if (value.isString()) {
        JS::RootedString s(cx, value.toString());
        return toUtf8(cx, s);
    }
    // Functions skip the JSON attempt, since JSON.stringify gives undefined for them, and go
    // straight to JS::ToString.
    if (value.isObject() && !JS::IsCallable(&value.toObject())) {
        JS::RootedObject object(cx, &value.toObject());
        ::js::ESClass cls = ::js::ESClass::Other;
        // Errors read best as "TypeError: message"; other objects as JSON.
        if (JS::GetBuiltinClass(cx, object, &cls) && cls != ::js::ESClass::Error) {
            JS::RootedObject global(cx, JS::CurrentGlobalOrNull(cx));
            JS::RootedValue json(cx), result(cx);
            JS::RootedValueArray<1> args(cx);
            args[0].set(value);
            if (global && JS_GetProperty(cx, global, "JSON", &json) && json.isObject()) {
                JS::RootedObject jsonObject(cx, &json.toObject());
                // A cycle or a BigInt inside makes stringify throw, and a toJSON that returns
                // undefined gives no string; both fall through to JS::ToString.
                if (JS_CallFunctionName(cx, jsonObject, "stringify", args, &result) && result.isString()) {
                    JS::RootedString s(cx, result.toString());
                    return toUtf8(cx, s);
                }
            }
        }
        // A failed JSON attempt may have left an exception, which must be gone before the engine
        // is called again.
        JS_ClearPendingException(cx);
    }
    // This can run a script's own toString; if that throws, the fixed text below stands in for the
    // value.
    JS::RootedString s(cx, JS::ToString(cx, value));
    if (!s) {
        JS_ClearPendingException(cx);
        return "<value>";
    }
    return toUtf8(cx, s);
}

} // namespace vorn::script::jsvalue

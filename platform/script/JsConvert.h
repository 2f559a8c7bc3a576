#pragma once

#include "platform/core/Value.h"
#include "platform/script/Record.h"

#include <jsapi.h>

#include <functional>
#include <string>

namespace vorn::script::jsvalue {

// Script values cross as core::Value. Undefined, functions and symbols inside an object are dropped
// (inside an array they become null); NaN and infinities stay numbers; nesting deeper than
// maxDepth (cycles included) and arrays longer than maxArrayLength fail the conversion.
constexpr int maxDepth = 48;
constexpr std::uint32_t maxArrayLength = 1u << 20;

// False with the reason in `error` when the value cannot cross; a JS exception that a getter threw
// is left pending.
bool toValue(JSContext* cx, JS::HandleValue value, core::Value& out, std::string& error);
// Hands `read` the value as a ValueSource that reads it where it is, by the rules above, without
// making a core::Value of it first (members and elements in the order toValue reads them, each
// getter once); answers what `read` answers. A getter that throws leaves its exception pending.
bool readWhereItIs(JSContext* cx, JS::HandleValue value, const std::function<bool(ValueSource& value)>& read);
// False only when the engine runs out of memory (an exception is then pending).
bool fromValue(JSContext* cx, const core::Value& value, JS::MutableHandleValue out);

// Text of a string value (UTF-8); empty for anything else.
std::string toUtf8(JSContext* cx, JS::HandleString string);
// The value as console.log shows it: strings as they are, other values as JSON where they have
// one, else as String(value) does. Never leaves an exception pending.
std::string describe(JSContext* cx, JS::HandleValue value);

} // namespace vorn::script::jsvalue

#include "platform/core/Value.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using vorn::core::Value;

// The same value after writing and reading back; numbers without a JSON spelling come back null.
bool sameAfterRoundTrip(const Value& a, const Value& b) {
    if (a.isNumber() && !std::isfinite(*a.asNumber())) return b.isNull();
    if (a.type() != b.type()) return false;
    if (const auto* x = a.asArray()) {
        const auto& y = *b.asArray();
        if (x->size() != y.size()) return false;
        for (std::size_t i = 0; i < x->size(); ++i)
            if (!sameAfterRoundTrip((*x)[i], y[i])) return false;
        return true;
    }
    if (const auto* x = a.asObject()) {
        const auto& y = *b.asObject();
        if (x->size() != y.size()) return false;
        for (auto i = x->begin(), j = y.begin(); i != x->end(); ++i, ++j)
            if (i->first != j->first || !sameAfterRoundTrip(i->second, j->second)) return false;
        return true;
    }
    return a == b;
}

} // namespace

// JSON text in; what parsed writes out, plain and pretty, as JSON that reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto value = Value::fromJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    for (bool pretty : {false, true}) {
        auto again = Value::fromJson(value->toJson(pretty));
        if (!again || !sameAfterRoundTrip(*value, *again)) __builtin_trap();
    }
    return 0;
}

#include "platform/core/Value.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// JSON text in; what parsed must write out as JSON that parses again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto value = vorn::core::Value::fromJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (value && !vorn::core::Value::fromJson(value->toJson())) __builtin_trap();
    return 0;
}

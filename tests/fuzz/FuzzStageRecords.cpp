#include "VornStage/StageRecords.h"

#include "platform/core/Value.h"
#include "platform/script/Record.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// JSON in, read as the stage's row and the hero's model; a failure must say why.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto value = vorn::core::Value::fromJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    std::string error;
    if (!vorn::script::recordFromValue<vorn::StageRow>(*value, &error) && error.empty()) __builtin_trap();
    error.clear();
    if (!vorn::script::recordFromValue<vorn::HeroModelRecord>(*value, &error) && error.empty())
        __builtin_trap();
    return 0;
}

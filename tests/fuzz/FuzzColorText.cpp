#include "VornStage/ColorText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Colour text in; the first eight bytes also read as a colour number (any double, NaN included).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)vorn::colorFromHex(text);
    (void)vorn::colorFromHeroHex(text);
    if (size >= sizeof(double)) {
        double number;
        std::memcpy(&number, data, sizeof number);
        (void)vorn::argbColor(number);
    }
    (void)vorn::argbColor(std::nullopt);
    return 0;
}

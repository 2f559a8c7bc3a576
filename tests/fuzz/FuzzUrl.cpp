#include "platform/core/Url.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// URL text in, every reading of the parsed URL out.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto url = vorn::core::Url::parse(text)) {
        (void)url->path();
        (void)url->filePath();
        (void)url->host();
    }
    (void)vorn::core::percentDecode(text);
    return 0;
}

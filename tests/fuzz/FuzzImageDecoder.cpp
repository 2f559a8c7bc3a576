#include "platform/images/ImageDecoder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Encoded bytes in: sniffing and decoding; an image that comes out is within the limits and read whole.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vorn::images::ImageDecoder;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)ImageDecoder::sniff(bytes);
    std::string error;
    auto image = ImageDecoder::decode(bytes, 1.0, &error);
    if (!image) return 0;
    const long long w = image->pixelWidth(), h = image->pixelHeight();
    if (w < 1 || h < 1 || w > ImageDecoder::maxSide || h > ImageDecoder::maxSide ||
        w * h > ImageDecoder::maxPixels)
        __builtin_trap();
    volatile std::uint32_t sum = 0;
    for (long long i = 0; i < w * h; ++i)
        sum = sum + image->pixels()[i];
    return 0;
}

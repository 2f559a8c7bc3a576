#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vorn::test {

// Rows of RGB bytes (fillRow(y, row) writes width * 3 of them) as a JPEG file: baseline at the
// given quality, or progressive at libjpeg's default quality.
struct JpegOptions {
    int quality = 75;
    bool progressive = false;
};
std::string writeJpeg(int width, int height, const std::function<void(int y, std::uint8_t* rgb)>& fillRow,
                      JpegOptions options = {});

} // namespace vorn::test

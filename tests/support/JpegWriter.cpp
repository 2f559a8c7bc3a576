/*
 * Compresses the rows a callback supplies into a JPEG in memory with libjpeg and returns the bytes
 * as a string.
 */
#include "tests/support/JpegWriter.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace vorn::test {

std::string writeJpeg(int width, int height, const std::function<void(int y, std::uint8_t* rgb)>& fillRow,
                      JpegOptions options) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // Installed before jpeg_create_compress, which can already report errors. The standard handler
    // ends the process on a fatal one.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // Starting from null makes libjpeg allocate the buffer with malloc, hence the free() below.
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    if (options.progressive)
        jpeg_simple_progression(&c);
    else
        jpeg_set_quality(&c, options.quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    while (c.next_scanline < c.image_height) {
        fillRow(static_cast<int>(c.next_scanline), row.data());
        JSAMPROW p = row.data();
        // Advances next_scanline, which ends the loop.
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<char*>(mem), size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

} // namespace vorn::test

/*
 * Makes images from raw pixels, encoded bytes, files or bundle names, and encodes them back to
 * PNG. The ways in lead into one another: named tries candidate paths through fromFile, which
 * reads the bytes and takes the scale from the path, and decode then tries PNG before the
 * registered decoders. PNG decoding and buffer copies get their memory through make, which holds
 * the size limit. Refused or undecodable input gives a null pointer, while a failed pixel
 * allocation throws.
 */
#include "platform/gfx/Image.h"

#include "platform/core/Bundle.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vorn::gfx {

namespace {
// A decoded image larger than this is refused rather than allocated (bad or hostile input).
constexpr long long maxPixels = 64LL * 1024 * 1024;

// Width and height in points divide by the scale, so zero, negative and non-finite values become
// 1.
double saneScale(double s) {
    return (std::isfinite(s) && s > 0) ? s : 1.0;
}
} // namespace

// Negative sizes count as zero, and at least one word is requested because calloc may answer null
// for a size of zero, which would look like a failed allocation. The pixel limit is not applied
// here but in make.
Image::Image(int pixelWidth, int pixelHeight, double scale)
    : w(pixelWidth), h(pixelHeight), imageScale(saneScale(scale)),
      data(static_cast<std::uint32_t*>(
          std::calloc(std::max<std::size_t>(1, static_cast<std::size_t>(std::max(0, pixelWidth)) *
                                                   std::max(0, pixelHeight)),
                      sizeof(std::uint32_t)))) {
    if (!data) throw std::bad_alloc();
}

void Image::Release::operator()(std::uint32_t* p) const {
    // The pixels come from calloc, so they must go back through free and not delete[].
    std::free(p);
}

std::shared_ptr<Image> Image::make(int pixelWidth, int pixelHeight, double scale) {
    if (pixelWidth < 1 || pixelHeight < 1) return nullptr;
    // Widened before multiplying, since 65536 x 65536 does not fit an int. An 8192 x 8192 image is
    // exactly at the limit and passes.
    if (static_cast<long long>(pixelWidth) * pixelHeight > maxPixels) return nullptr;
    return std::make_shared<Image>(pixelWidth, pixelHeight, scale);
}

std::shared_ptr<Image> Image::fromPremultiplied(const std::uint32_t* pixels, int pixelWidth, int pixelHeight,
                                                int strideWords, double scale) {
    if (!pixels || strideWords < pixelWidth) return nullptr;
    auto img = make(pixelWidth, pixelHeight, scale);
    if (!img) return nullptr;
    // Rows are packed to the image's own width as they are copied. With width 3 and stride 4, row
    // 1 is read from word 4 and written at word 3.
    for (int y = 0; y < pixelHeight; ++y)
        std::memcpy(img->data.get() + static_cast<std::size_t>(y) * pixelWidth,
                    pixels + static_cast<std::size_t>(y) * strideWords, sizeof(std::uint32_t) * pixelWidth);
    img->origin = "buffer";
    return img;
}

std::uint32_t Image::pixelAt(int x, int y) const {
    // Outside the image the answer is a transparent pixel. Values inside are premultiplied, as
    // stored.
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return data[static_cast<std::size_t>(y) * w + x];
}

} // namespace vorn::gfx

namespace vorn::gfx {

namespace {

std::vector<Image::Decoder>& decoders() {
    // Built on the first call, so a decoder can be registered from another file's static
    // initialiser whatever the order. The list has no lock.
    static std::vector<Image::Decoder> list;
    return list;
}

std::uint32_t bigEndian32(const unsigned char* p) {
    // The casts come before the shifts because a byte of 128 or more shifted by 24 would overflow
    // a signed int.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

struct Reader {
    std::string_view bytes;
    std::size_t at = 0;
};

cairo_status_t readChunk(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    // The position never passes the end, so this subtraction cannot wrap. A short read fails the
    // decode instead of handing over part of a chunk.
    if (r->bytes.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes.data() + r->at, length);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t appendChunk(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::shared_ptr<Image> decodePng(std::string_view bytes, double scale) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The signature and the complete IHDR chunk take 8 + 25 = 33 bytes, so the width and height
    // read at offsets 16 to 23 lie inside the buffer.
    if (bytes.size() < 33 || std::memcmp(bytes.data(), signature, 8) != 0) return nullptr;
    // Refuse oversized images from the header, before anything is allocated for them.
    const auto* header = reinterpret_cast<const unsigned char*>(bytes.data()) + 16;
    const std::uint32_t w = bigEndian32(header), h = bigEndian32(header + 4);
    if (w < 1 || h < 1 || w > 32767 || h > 32767 || static_cast<long long>(w) * h > maxPixels) return nullptr;
    Reader reader{bytes};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readChunk, &reader);
    std::shared_ptr<Image> img;
    // Cairo reports failure through a surface in an error state, not a null pointer, so the status
    // decides and the surface is destroyed either way.
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(s);
        const int sw = cairo_image_surface_get_width(s), sh = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        const cairo_format_t format = cairo_image_surface_get_format(s);
        img = Image::make(sw, sh, scale);
        if (img && data) {
            for (int y = 0; y < sh; ++y) {
                // Cairo's stride is in bytes and may include padding, while the image's rows are
                // packed.
                const unsigned char* row = data + static_cast<std::size_t>(y) * stride;
                std::uint32_t* out = img->mutablePixels() + static_cast<std::size_t>(y) * sw;
                if (format == CAIRO_FORMAT_ARGB32) {
                    std::memcpy(out, row, sizeof(std::uint32_t) * sw);
                } else if (format == CAIRO_FORMAT_RGB24) {
                    for (int x = 0; x < sw; ++x)
                        out[x] = reinterpret_cast<const std::uint32_t*>(row)[x] | 0xff000000u;
                } else if (format == CAIRO_FORMAT_A8) {
                    for (int x = 0; x < sw; ++x)
                        out[x] = std::uint32_t(row[x]) << 24;
                } else {
                    img.reset();
                    break;
                }
            }
        }
    }
    cairo_surface_destroy(s);
    return img;
}

double scaleFromName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (const auto dot = base.find_last_of('.'); dot != std::string::npos) base.resize(dot);
    if (base.size() > 3 && base.compare(base.size() - 3, 3, "@2x") == 0) return 2;
    if (base.size() > 3 && base.compare(base.size() - 3, 3, "@3x") == 0) return 3;
    return 1;
}

} // namespace

std::shared_ptr<Image> Image::decode(std::string_view bytes, double scale) {
    if (auto img = decodePng(bytes, saneScale(scale))) return img;
    // Decoders are asked in the order they were registered, and the first image wins.
    for (const auto& d : decoders())
        if (auto img = d(bytes, saneScale(scale))) return img;
    return nullptr;
}

void Image::registerDecoder(Decoder decoder) {
    if (decoder) decoders().push_back(std::move(decoder));
}

std::shared_ptr<Image> Image::fromFile(const std::string& path) {
    if (path.empty() || !core::paths::isReadableFile(path)) return nullptr;
    auto bytes = core::paths::readFile(path);
    if (!bytes) return nullptr;
    auto img = decode(*bytes, scaleFromName(path));
    if (img) img->setSource(path);
    return img;
}

std::shared_ptr<Image> Image::named(const core::Bundle& bundle, const std::string& name,
                                    double preferredScale) {
    // Names with ".." anywhere are refused so that a lookup cannot climb out of the bundle; this
    // also rejects "a..b".
    if (name.empty() || name.find("..") != std::string::npos) return nullptr;
    std::vector<std::string> candidates;
    const int preferred = std::isfinite(preferredScale) ? static_cast<int>(std::lround(preferredScale)) : 1;
    if (preferred > 1) candidates.push_back(name + "@" + std::to_string(preferred) + "x.png");
    candidates.push_back(name + ".png");
    candidates.push_back(name + "@2x.png");
    candidates.push_back(name + "@3x.png");
    candidates.push_back(name);
    for (const auto& c : candidates) {
        const std::string path = core::paths::join(bundle.path(), c);
        if (!core::paths::fileExists(path)) continue;
        // A file that exists but does not decode does not end the search; the next candidate is
        // tried.
        if (auto img = fromFile(path)) return img;
    }
    return nullptr;
}

std::string Image::encodePng() const {
    std::string out;
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(data.get())), CAIRO_FORMAT_ARGB32, w, h,
        w * 4);
    // Cairo turns the premultiplied pixels into straight alpha as it writes. On failure any
    // partial output is dropped, so an empty string means no PNG.
    if (cairo_surface_write_to_png_stream(s, appendChunk, &out) != CAIRO_STATUS_SUCCESS) out.clear();
    cairo_surface_destroy(s);
    return out;
}

bool Image::writePng(const std::string& path) const {
    const std::string bytes = encodePng();
    return !bytes.empty() && core::paths::writeFile(path, bytes);
}

} // namespace vorn::gfx

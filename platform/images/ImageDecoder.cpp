/*
 * Decodes PNG, JPEG, WebP and AVIF data into images whose pixels are 32-bit premultiplied ARGB
 * words. The leading bytes choose one library-specific function, which checks the dimensions
 * against the shared limits, makes the image and fills its pixels in place; an animated WebP is
 * built from its decoder's canvas instead. Failure is a null image, with the reason put into the
 * optional error string. Loading from a path adds the file reading and the scale told by the name.
 * No state is kept between calls.
 */
#include "platform/images/ImageDecoder.h"

#include "platform/core/Bundle.h"

#include <avif/avif.h>
#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vorn::images {

namespace {

// Pixels are words of the form 0xAARRGGBB, which lie in memory as B, G, R, A on a little-endian
// machine and as A, R, G, B on a big-endian one. Each library is asked for the matching order.
constexpr bool littleEndian = std::endian::native == std::endian::little;
// Encoded files larger than this are not read (a poster is a few hundred kilobytes).
constexpr std::size_t maxFileBytes = 64u << 20;
// A progressive JPEG may carry any number of scans; past this many it is taken as hostile.
constexpr int maxJpegScans = 256;

const std::uint8_t* bytes(std::string_view data) {
    return reinterpret_cast<const std::uint8_t*>(data.data());
}

// Reads a big-endian number: bytes 0, 0, 1, 2 give 258. The casts come before the shifts so that a
// high top byte does not shift into the sign of an int.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The sides are tested first, so the product stays small enough for long long. 16384 x 2048 is
// exactly maxPixels and passes; 16384 x 2049 keeps to the side limit but is refused for its area.
bool fitsLimits(long long w, long long h) {
    return w > 0 && h > 0 && w <= ImageDecoder::maxSide && h <= ImageDecoder::maxSide &&
           w * h <= ImageDecoder::maxPixels;
}

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

std::string sizeText(long long w, long long h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

// Scales each colour by alpha / 255, adding 127 to round to the nearest value: at alpha 128 a
// colour of 201 gives 25728 / 255 = 100.9, stored as 101. No colour exceeds its alpha afterwards.
// The two early returns give what the formula would.
std::uint32_t premultiply(std::uint32_t px) {
    std::uint32_t a = px >> 24;
    if (a == 255) return px;
    if (a == 0) return 0;
    auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul((px >> 16) & 255) << 16) | (mul((px >> 8) & 255) << 8) | mul(px & 255);
}

// PNG through libpng's simplified reader, which handles every bit depth, palette, gamma and
// interlace itself and reports errors as results rather than by jumping.
std::shared_ptr<gfx::Image> decodePng(std::string_view data, double scale, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
        setError(error, std::string("png: ") + image.message);
        return nullptr;
    }
    // Only the header has been read so far. An early return from here on has to free what libpng
    // holds for the image.
    if (!fitsLimits(image.width, image.height)) {
        setError(error, "png: too large (" + sizeText(image.width, image.height) + ")");
        png_image_free(&image);
        return nullptr;
    }
    auto img = gfx::Image::make(static_cast<int>(image.width), static_cast<int>(image.height), scale);
    if (!img) {
        png_image_free(&image);
        setError(error, "png: cannot allocate");
        return nullptr;
    }
    // Whatever the file holds, libpng converts it to 8 bits per channel, with colours not yet
    // multiplied by alpha; the loop below does that.
    image.format = littleEndian ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    if (!png_image_finish_read(&image, nullptr, img->mutablePixels(), 0, nullptr)) {
        setError(error, std::string("png: ") + image.message);
        png_image_free(&image);
        return nullptr;
    }
    std::uint32_t* px = img->mutablePixels();
    const std::size_t n = static_cast<std::size_t>(img->pixelWidth()) * img->pixelHeight();
    for (std::size_t i = 0; i < n; ++i)
        px[i] = premultiply(px[i]);
    return img;
}

// libjpeg reports fatal errors by calling error_exit, which must not return; it jumps back to
// decodeJpegInto, whose frame holds nothing with a destructor.
struct JpegError {
    // Must stay the first member: libjpeg hands back only a pointer to the manager, and the
    // handlers cast it to the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {} // warnings (a truncated tail, say) keep what decoded

// libjpeg calls this repeatedly while it works through the data. Scan 257 ends the decoding by the
// same jump as a fatal error, with a message written here.
void jpegProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > maxJpegScans) {
        std::snprintf(reinterpret_cast<JpegError*>(cinfo->err)->message, JMSG_LENGTH_MAX, "too many scans");
        std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
    }
}

// Lives in decodeJpeg's frame and is reached by pointer, so a longjmp into decodeJpegInto skips
// none of its destructors and leaves its values intact.
struct JpegTarget {
    double scale = 1.0;
    std::shared_ptr<gfx::Image> image;
    std::string error;
};

// Makes the image once the header is known; false when it is too large or memory runs out.
bool makeJpegImage(JpegTarget* target, unsigned w, unsigned h) noexcept {
    if (!fitsLimits(w, h)) {
        target->error = "jpeg: too large (" + sizeText(w, h) + ")";
        return false;
    }
    // An exception becomes a null image here, so that decodeJpegInto still gets to destroy cinfo
    // on the way out.
    try {
        target->image = gfx::Image::make(static_cast<int>(w), static_cast<int>(h), target->scale);
    } catch (...) {
        target->image = nullptr;
    }
    if (!target->image) target->error = "jpeg: cannot allocate";
    return target->image != nullptr;
}

// Each colour is the light left by its ink times the light left by black. Plain inks of cyan 55
// and black 127 become 200 and 128, and red is (200 * 128 + 127) / 255 = 100. Alpha is 255, so no
// premultiplying is needed.
void cmykRowToArgb(const JSAMPLE* in, std::uint32_t* out, unsigned width, bool inverted) {
    for (unsigned x = 0; x < width; ++x, in += 4) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        // Adobe files store the inks inverted, so each value is already 255 - ink.
        out[x] = 0xFF000000u | (((c * k + 127) / 255) << 16) | (((m * k + 127) / 255) << 8) |
                 ((y * k + 127) / 255);
    }
}

// Leaves its result in target: an image, or a null image and an error. Rows are decoded straight
// into the image, except for CMYK, which passes through a scratch row.
void decodeJpegInto(const std::uint8_t* data, std::size_t size, JpegTarget* target) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    jpeg_progress_mgr progress;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.manager);
    err.manager.error_exit = jpegErrorExit;
    err.manager.emit_message = jpegQuiet;
    err.message[0] = 0;
    // setjmp returns 0 when first passed and 1 when a handler jumps back. It has to stand before
    // the first call that can raise an error. A half-filled image is dropped here.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (target->error.empty()) target->error = std::string("jpeg: ") + err.message;
        target->image = nullptr;
        return;
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = jpegProgress;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // libjpeg turns YCCK into CMYK but not CMYK into RGB, so both come out as four inks and go
    // through cmykRowToArgb. For other files the library writes the pixel bytes itself, with alpha
    // 255.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : (littleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB);
    // Gives the output size without starting the decompression, so the limits are checked before
    // libjpeg allocates its main working buffers.
    jpeg_calc_output_dimensions(&cinfo);
    if (!makeJpegImage(target, cinfo.output_width, cinfo.output_height)) {
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    jpeg_start_decompress(&cinfo);
    std::uint32_t* pixels = target->image->mutablePixels();
    const unsigned width = cinfo.output_width;
    // Taken from libjpeg's own pool, which goes with cinfo, so a jump does not leak it.
    JSAMPARRAY scratch =
        cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, width * 4, 1)
             : nullptr;
    while (cinfo.output_scanline < cinfo.output_height) {
        std::uint32_t* row = pixels + static_cast<std::size_t>(cinfo.output_scanline) * width;
        if (cmyk) {
            if (jpeg_read_scanlines(&cinfo, scratch, 1) != 1) break;
            cmykRowToArgb(scratch[0], row, width, cinfo.saw_Adobe_marker);
        } else {
            JSAMPROW out = reinterpret_cast<JSAMPROW>(row);
            if (jpeg_read_scanlines(&cinfo, &out, 1) != 1) break;
        }
    }
    // Raises an error when rows are still owed, so leaving the loop early ends at the setjmp
    // branch without an image.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

std::shared_ptr<gfx::Image> decodeJpeg(std::string_view data, double scale, std::string* error) {
    JpegTarget target;
    target.scale = scale;
    decodeJpegInto(bytes(data), data.size(), &target);
    if (!target.image) setError(error, target.error);
    return target.image;
}

std::shared_ptr<gfx::Image> decodeWebp(std::string_view data, double scale, std::string* error) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes(data), data.size(), &features) != VP8_STATUS_OK) {
        setError(error, "webp: not a valid file");
        return nullptr;
    }
    // For extended files these are the canvas dimensions, checked before the animation decoder
    // allocates its canvas.
    if (!fitsLimits(features.width, features.height)) {
        setError(error, "webp: too large (" + sizeText(features.width, features.height) + ")");
        return nullptr;
    }
    const WEBP_CSP_MODE mode = littleEndian ? MODE_bgrA : MODE_Argb; // premultiplied ARGB words
    if (features.has_animation) {
        WebPData webpData{bytes(data), data.size()};
        WebPAnimDecoderOptions options;
        WebPAnimDecoderOptionsInit(&options);
        options.color_mode = mode;
        options.use_threads = 0;
        WebPAnimDecoder* decoder = WebPAnimDecoderNew(&webpData, &options);
        WebPAnimInfo info;
        std::uint8_t* canvas = nullptr;
        int timestamp = 0;
        std::shared_ptr<gfx::Image> img;
        if (decoder && WebPAnimDecoderGetInfo(decoder, &info) &&
            fitsLimits(info.canvas_width, info.canvas_height) &&
            WebPAnimDecoderGetNext(decoder, &canvas, &timestamp)) {
            // The canvas belongs to the decoder, so the image is built before the decoder is
            // deleted.
            img = gfx::Image::fromPremultiplied(
                reinterpret_cast<const std::uint32_t*>(canvas), static_cast<int>(info.canvas_width),
                static_cast<int>(info.canvas_height), static_cast<int>(info.canvas_width), scale);
        }
        WebPAnimDecoderDelete(decoder);
        if (!img) setError(error, "webp: cannot decode the first frame");
        return img;
    }
    auto img = gfx::Image::make(features.width, features.height, scale);
    if (!img) {
        setError(error, "webp: cannot allocate");
        return nullptr;
    }
    WebPDecoderConfig config;
    WebPInitDecoderConfig(&config);
    config.output.colorspace = mode;
    // libwebp writes straight into the image's pixels, and WebPFreeDecBuffer leaves external
    // memory alone. For 100 x 50 the stride is 400 bytes and the size 20000.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = reinterpret_cast<std::uint8_t*>(img->mutablePixels());
    config.output.u.RGBA.stride = features.width * 4;
    config.output.u.RGBA.size = static_cast<std::size_t>(features.width) * features.height * 4;
    const VP8StatusCode status = WebPDecode(bytes(data), data.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        setError(error, "webp: decoding failed (status " + std::to_string(status) + ")");
        return nullptr;
    }
    return img;
}

std::shared_ptr<gfx::Image> decodeAvif(std::string_view data, double scale, std::string* error) {
    avifDecoder* decoder = avifDecoderCreate();
    if (!decoder) {
        setError(error, "avif: cannot create a decoder");
        return nullptr;
    }
    if (avifCodecName(AVIF_CODEC_CHOICE_DAV1D, AVIF_CODEC_FLAG_CAN_DECODE))
        decoder->codecChoice = AVIF_CODEC_CHOICE_DAV1D;
    decoder->maxThreads = 1; // decoding already runs on several worker threads
    decoder->imageSizeLimit = static_cast<std::uint32_t>(ImageDecoder::maxPixels);
    decoder->imageDimensionLimit = ImageDecoder::maxSide;
    decoder->ignoreExif = AVIF_TRUE;
    decoder->ignoreXMP = AVIF_TRUE;
    // Files from the wild often miss boxes that the strict reading insists on.
    decoder->strictFlags = AVIF_STRICT_DISABLED;
    std::shared_ptr<gfx::Image> img;
    // The bytes are not copied, so data must outlive the decoder. Each later library step runs
    // only while result is still OK, which keeps the code of the first one that failed.
    avifResult result = avifDecoderSetIOMemory(decoder, bytes(data), data.size());
    if (result == AVIF_RESULT_OK) result = avifDecoderParse(decoder);
    if (result == AVIF_RESULT_OK && !fitsLimits(decoder->image->width, decoder->image->height)) {
        setError(error, "avif: too large (" + sizeText(decoder->image->width, decoder->image->height) + ")");
        avifDecoderDestroy(decoder);
        return nullptr;
    }
    if (result == AVIF_RESULT_OK) result = avifDecoderNextImage(decoder);
    if (result == AVIF_RESULT_OK) {
        img = gfx::Image::make(static_cast<int>(decoder->image->width),
                               static_cast<int>(decoder->image->height), scale);
        if (img) {
            avifRGBImage rgb;
            // The defaults take size and depth from the decoded image. The depth is then forced to
            // 8, and the conversion itself premultiplies, so no separate pass is needed as for
            // PNG.
            avifRGBImageSetDefaults(&rgb, decoder->image);
            rgb.format = littleEndian ? AVIF_RGB_FORMAT_BGRA : AVIF_RGB_FORMAT_ARGB;
            rgb.depth = 8;
            rgb.alphaPremultiplied = AVIF_TRUE;
            rgb.pixels = reinterpret_cast<std::uint8_t*>(img->mutablePixels());
            rgb.rowBytes = static_cast<std::uint32_t>(img->pixelWidth()) * 4;
            result = avifImageYUVToRGB(decoder->image, &rgb);
            if (result != AVIF_RESULT_OK) img = nullptr;
        }
    }
    if (!img) setError(error, std::string("avif: ") + avifResultToString(result));
    avifDecoderDestroy(decoder);
    return img;
}

// The box holds its size at byte 0, its type at 4, the major brand at 8 and the compatible brands
// from 16 on. A box of 32 bytes thus offers brands at 16, 20, 24 and 28.
bool hasAvifBrand(std::string_view data) {
    if (data.size() < 16) return false;
    const std::uint8_t* p = bytes(data);
    if (std::memcmp(p + 4, "ftyp", 4) != 0) return false;
    std::size_t boxSize = be32(p);
    // A size that is too small or runs past the data is replaced by a scan of at most 256 bytes.
    if (boxSize < 16 || boxSize > data.size()) boxSize = std::min<std::size_t>(data.size(), 256);
    auto isAvif = [](const std::uint8_t* brand) {
        return std::memcmp(brand, "avif", 4) == 0 || std::memcmp(brand, "avis", 4) == 0;
    };
    if (isAvif(p + 8)) return true;
    for (std::size_t at = 16; at + 4 <= boxSize; at += 4)
        if (isAvif(p + at)) return true;
    return false;
}

} // namespace

// Each length test stands before its comparison, so short or empty data falls through to Unknown.
// The RIFF size in bytes 4 to 7 is not compared.
ImageFormat ImageDecoder::sniff(std::string_view data) {
    const std::uint8_t* p = bytes(data);
    static const std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (data.size() >= 8 && std::memcmp(p, pngSignature, 8) == 0) return ImageFormat::Png;
    if (data.size() >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return ImageFormat::Jpeg;
    if (data.size() >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WEBP", 4) == 0)
        return ImageFormat::Webp;
    if (hasAvifBrand(data)) return ImageFormat::Avif;
    return ImageFormat::Unknown;
}

const char* ImageDecoder::formatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::Png:
        return "PNG";
    case ImageFormat::Jpeg:
        return "JPEG";
    case ImageFormat::Webp:
        return "WebP";
    case ImageFormat::Avif:
        return "AVIF";
    case ImageFormat::Unknown:
        break;
    }
    return "unknown";
}

// The format functions return null by themselves on bad data; the catch turns a thrown error into
// the same kind of answer.
std::shared_ptr<gfx::Image> ImageDecoder::decode(std::string_view data, double scale, std::string* error) {
    try {
        switch (sniff(data)) {
        case ImageFormat::Png:
            return decodePng(data, scale, error);
        case ImageFormat::Jpeg:
            return decodeJpeg(data, scale, error);
        case ImageFormat::Webp:
            return decodeWebp(data, scale, error);
        case ImageFormat::Avif:
            return decodeAvif(data, scale, error);
        case ImageFormat::Unknown:
            break;
        }
        setError(error, data.empty() ? "no data" : "not an image of a supported format");
    } catch (const std::exception& e) { // memory exhaustion while copying a frame
        setError(error, e.what());
    }
    return nullptr;
}

std::shared_ptr<gfx::Image> ImageDecoder::decodeFile(const std::string& path, std::string* error) {
    if (!core::paths::isReadableFile(path)) {
        setError(error, "no readable file");
        return nullptr;
    }
    auto data = core::paths::readFile(path, maxFileBytes);
    if (!data) {
        setError(error, "file cannot be read or is too large");
        return nullptr;
    }
    auto img = decode(*data, scaleFromName(path), error);
    if (img) img->setSource(path);
    return img;
}

double ImageDecoder::scaleFromName(std::string_view path) {
    std::string_view name = path;
    if (auto slash = name.find_last_of('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
    if (auto dot = name.find_last_of('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    if (name.ends_with("@2x")) return 2.0;
    if (name.ends_with("@3x")) return 3.0;
    return 1.0;
}

} // namespace vorn::images

/*
 * Turns encoded PNG, JPEG, WebP and AVIF bytes into premultiplied 32-bit pixels, optionally shrunk
 * to cover a target size. The byte-level entry point recognises the format from the leading bytes
 * and hands over to one decoder per format. Each of those reads the dimensions first, checks them
 * against the limits, works out the wanted size, asks the caller's admission callback about the
 * estimated memory, and only then allocates pixels. A decoder that cannot produce the wanted size
 * itself passes its pixels on to an area-averaging resampler. Failures come back as a Result with
 * a reason that tells cut-off data from damaged data and from lack of memory.
 */
#include "platform/images/ImageDecoder.h"

#include "platform/core/Bundle.h"

#include <avif/avif.h>
#include <cstdio> // jpeglib.h needs FILE
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vorn::images {

namespace {

using Failure = ImageDecoder::Failure;
using Request = ImageDecoder::Request;
using Result = ImageDecoder::Result;

// Pixels are 32-bit words with alpha in the top byte, then red, green and blue. Libraries that
// write bytes must therefore emit B, G, R, A on a little-endian machine and A, R, G, B on a
// big-endian one, which is what each use of this flag selects.
constexpr bool littleEndian = std::endian::native == std::endian::little;
// Encoded files larger than this are not read (a poster is a few hundred kilobytes).
constexpr std::size_t maxFileBytes = 64u << 20;
// A progressive JPEG may carry any number of scans; past this many it is taken as hostile.
constexpr int maxJpegScans = 256;

const std::uint8_t* bytes(std::string_view data) {
    return reinterpret_cast<const std::uint8_t*>(data.data());
}

// The bytes are widened before shifting: a plain uint8_t promotes to signed int, and a top byte of
// 128 or more shifted by 24 would not fit in it.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// The sides are tested before the product is formed, so the multiplication only sees values within
// maxSide. Taking long long lets callers pass a library's unsigned dimensions without narrowing
// them first, and zero or negative sides are rejected too.
bool fitsLimits(long long w, long long h) {
    return w > 0 && h > 0 && w <= ImageDecoder::maxSide && h <= ImageDecoder::maxSide &&
           w * h <= ImageDecoder::maxPixels;
}

std::size_t pixelBytes(long long w, long long h) {
    return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
}

// The image stays unset in such a result, which is what callers test to tell failure from success.
Result failed(Failure failure, std::string message) {
    Result r;
    r.failure = failure;
    r.message = std::move(message);
    return r;
}

Result tooLarge(const char* format, long long w, long long h) {
    return failed(Failure::TooLarge, std::string(format) + ": too large (" + std::to_string(w) + " x " +
                                         std::to_string(h) + ")");
}

// A request without a callback admits any amount. The decoders call this before allocating their
// pixel memory, with the estimated bytes for output and working buffers together.
bool admitted(const Request& request, std::size_t bytes) {
    return !request.admit || request.admit(bytes);
}

Result refused(const char* format) {
    return failed(Failure::TooLarge, std::string(format) + ": not enough memory for decoding");
}

// Each colour is scaled by alpha / 255 with rounding: a colour of 200 at alpha 128 gives (25600 +
// 127) / 255 = 100. Alpha 255 and 0 leave early because their results are known, the latter
// clearing any colour left under full transparency.
std::uint32_t premultiply(std::uint32_t px) {
    std::uint32_t a = px >> 24;
    if (a == 255) return px;
    if (a == 0) return 0;
    auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul((px >> 16) & 255) << 16) | (mul((px >> 8) & 255) << 8) | mul(px & 255);
}

// Most pixels of most pictures are opaque: runs of eight opaque ones are passed over whole.
void premultiplyAll(std::uint32_t* px, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // ANDing eight words leaves 255 in the top byte only if all eight alphas are 255, so a
        // single comparison decides for the group. One translucent pixel sends the whole group
        // through premultiply, which returns the opaque ones unchanged.
        std::uint32_t all = px[i];
        for (int k = 1; k < 8; ++k)
            all &= px[i + k];
        if ((all >> 24) == 255) continue;
        for (int k = 0; k < 8; ++k)
            px[i + k] = premultiply(px[i + k]);
    }
    // The last n % 8 pixels do not fill a group and are handled one by one.
    for (; i < n; ++i)
        px[i] = premultiply(px[i]);
}

// The source ranges that make up each output pixel along one axis, with their weights.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weight; // count[i] weights for output i, after those of i - 1
};

Taps areaTaps(int from, int to) {
    Taps t;
    t.first.resize(to);
    t.count.resize(to);
    const double step = double(from) / to;
    for (int i = 0; i < to; ++i) {
        // Both ends are held to the source length, because rounding in (i + 1) * step could
        // otherwise push the last output to a source index past the end.
        const double a = i * step, b = std::min(double(from), (i + 1) * step);
        const int lo = static_cast<int>(a), hi = std::min(from, static_cast<int>(std::ceil(b)));
        t.first[i] = lo;
        t.count[i] = std::max(1, hi - lo);
        for (int s = lo; s < lo + t.count[i]; ++s) {
            // The overlap of source pixel s, which spans s to s + 1, with the output's span.
            // Rounding can make it slightly negative at an edge, hence the clamp to zero below.
            const double cover = std::min(b, s + 1.0) - std::max(a, double(s));
            t.weight.push_back(static_cast<float>(std::max(0.0, cover) / step));
        }
    }
    return t;
}

// Scales premultiplied pixels down by averaging the source area under each output pixel, so fine
// detail is blended rather than skipped. Only ever shrinks.
void resample(const std::uint32_t* src, int sw, int sh, std::uint32_t* dst, int dw, int dh) {
    // Works in two passes: each source row is first shrunk across into `row`, then the rows under
    // one output line are added into `acc` with the vertical weights. Averaging premultiplied
    // values keeps the colour of transparent pixels from bleeding into their neighbours.
    const Taps across = areaTaps(sw, dw), down = areaTaps(sh, dh);
    std::vector<float> row(static_cast<std::size_t>(dw) * 4), acc(row.size());
    int rowOf = -1;
    auto horizontal = [&](int y) {
        // Neighbouring output lines can share a source row, such as row 2 when 5 rows become 2.
        // Remembering the last row avoids shrinking it twice; one row is enough because the rows
        // are asked for in ascending order.
        if (y == rowOf) return;
        rowOf = y;
        const std::uint32_t* in = src + static_cast<std::size_t>(y) * sw;
        // The weights lie in one flat list, so this pointer starts over for each source row and
        // moves through the list in step with the counts.
        const float* w = across.weight.data();
        for (int x = 0; x < dw; ++x) {
            float a = 0, r = 0, g = 0, b = 0;
            const std::uint32_t* p = in + across.first[x];
            for (int k = 0; k < across.count[x]; ++k, ++w) {
                const std::uint32_t px = p[k];
                a += *w * float(px >> 24);
                r += *w * float((px >> 16) & 255);
                g += *w * float((px >> 8) & 255);
                b += *w * float(px & 255);
            }
            float* o = &row[static_cast<std::size_t>(x) * 4];
            o[0] = a, o[1] = r, o[2] = g, o[3] = b;
        }
    };
    // Adding 0.5 before the cast rounds to nearest, and the clamp catches float sums that land
    // just above 255, which would otherwise spill into the next channel's bits.
    auto channel = [](float v) { return static_cast<std::uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
    // Unlike the horizontal pointer this one is set once, since each vertical weight is used for
    // exactly one output line, in order.
    const float* w = down.weight.data();
    for (int y = 0; y < dh; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int k = 0; k < down.count[y]; ++k, ++w) {
            horizontal(down.first[y] + k);
            for (std::size_t i = 0; i < acc.size(); ++i)
                acc[i] += *w * row[i];
        }
        std::uint32_t* out = dst + static_cast<std::size_t>(y) * dw;
        for (int x = 0; x < dw; ++x) {
            const float* c = &acc[static_cast<std::size_t>(x) * 4];
            out[x] = (channel(c[0]) << 24) | (channel(c[1]) << 16) | (channel(c[2]) << 8) | channel(c[3]);
        }
    }
}

// The image of a decode that produced `w` x `h` pixels of a `source`-sized file: those pixels as
// they are when they are the size wanted, else resampled to it. Either way in points the size of
// the whole file.
Result finish(const std::uint32_t* pixels, int w, int h, PixelSize source, PixelSize wanted, double scale) {
    Result r;
    r.whole = w == source.width && h == source.height && wanted == source;
    // The scale shrinks with the pixels so that the size in points stays put. A 1000-pixel-wide
    // file at scale 2 is 500 points wide; cut to 200 pixels it gets scale 0.4, and 200 / 0.4 is
    // again 500.
    const double imageScale = scale * wanted.width / source.width;
    if (w == wanted.width && h == wanted.height)
        r.image = gfx::Image::fromPremultiplied(pixels, w, h, w, imageScale);
    else if ((r.image = gfx::Image::make(wanted.width, wanted.height, imageScale)))
        resample(pixels, w, h, r.image->mutablePixels(), wanted.width, wanted.height);
    if (!r.image) return failed(Failure::TooLarge, "cannot allocate");
    return r;
}

// A PNG that stops before its end chunk was cut off; one that has it is damaged instead.
bool hasPngEnd(std::string_view data) {
    // Searches the whole data for the chunk name instead of walking the chunks, so it also gives
    // an answer when the chunk structure itself is damaged.
    return data.find("IEND") != std::string_view::npos;
}

// PNG through libpng's simplified reader, which handles every bit depth, palette, gamma and
// interlace itself and reports errors as results rather than by jumping.
Result decodePng(std::string_view data, const Request& request) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    auto pngFailure = [&](const char* message) {
        return failed(hasPngEnd(data) ? Failure::Broken : Failure::Truncated, std::string("png: ") + message);
    };
    // Reads only the header, which makes the dimensions and the format flags known before any
    // pixel memory is asked for.
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return pngFailure(image.message);
    const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    if (!fitsLimits(image.width, image.height)) {
        png_image_free(&image);
        return tooLarge("png", image.width, image.height);
    }
    const PixelSize source{w, h}, wanted = ImageDecoder::coverSize(source, request.target);
    const bool scaled = wanted != source;
    // The full-size pixels are needed in either case; when scaling, the result exists beside them.
    // A 1000 x 1500 file wanted at 200 x 300 asks for 6,000,000 + 240,000 bytes.
    if (!admitted(request, pixelBytes(w, h) + (scaled ? pixelBytes(wanted.width, wanted.height) : 0))) {
        png_image_free(&image);
        return refused("png");
    }
    // Must be read here, because image.format is overwritten below with the output layout and then
    // no longer tells whether the file had alpha.
    const bool opaque = (image.format & PNG_FORMAT_FLAG_ALPHA) == 0;
    // Decoded straight into the image when it is kept whole, else into a buffer that is resampled.
    std::shared_ptr<gfx::Image> whole = scaled ? nullptr : gfx::Image::make(w, h, request.scale);
    std::vector<std::uint32_t> buffer;
    if (scaled) buffer.resize(static_cast<std::size_t>(w) * h);
    std::uint32_t* px = whole ? whole->mutablePixels() : buffer.data();
    if (!scaled && !whole) {
        png_image_free(&image);
        return failed(Failure::TooLarge, "png: cannot allocate");
    }
    image.format = littleEndian ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    // A row stride of 0 means rows without padding, which is also the layout that premultiplyAll
    // and finish expect. There is no background colour because the output keeps its alpha channel.
    if (!png_image_finish_read(&image, nullptr, px, 0, nullptr)) {
        png_image_free(&image);
        // The message is an array inside `image` itself, so it can still be read after
        // png_image_free has released libpng's internal state.
        return pngFailure(image.message);
    }
    // libpng's simplified reader delivers 8-bit colour that is not multiplied by alpha, while the
    // image and the resampler both work on premultiplied pixels.
    if (!opaque) premultiplyAll(px, static_cast<std::size_t>(w) * h);
    if (!scaled) {
        Result r;
        r.image = std::move(whole);
        r.whole = true;
        return r;
    }
    return finish(px, w, h, source, wanted, request.scale);
}

// libjpeg reports fatal errors by calling error_exit, which must not return; it jumps back to
// decodeJpegInto, whose frame holds nothing with a destructor.
struct JpegError {
    // Has to stay the first member: libjpeg hands the callbacks a pointer to this manager, and
    // they cast it back to the enclosing JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    // Until the header has been read, the end of the data is fatal, because there is no image to
    // save yet.
    bool headerRead = false;
    // Progressive and multi-scan files need every scan; a single scan needs only its own data.
    bool needsEveryScan = false;
    // Records that the data ran out even when decoding was allowed to go on, so that a fatal error
    // after it is reported as Truncated and not as Broken.
    bool sawEnd = false;
    bool truncated = false;
};

[[noreturn]] void jpegStop(j_common_ptr cinfo) {
    // The jump lands at the setjmp of the function that owns this JpegError, so that function must
    // still be running and must have called setjmp before its first libjpeg call.
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    jpegStop(cinfo);
}

// libjpeg meets the end of the data, or a marker where scan data should be, with a warning and
// then makes up the rest of the image in grey. That is a cut-off file, unless all the end of the
// data took was the end marker after a single scan.
void jpegMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return; // traces
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    const int code = cinfo->err->msg_code;
    // A single-scan file that lacks only its end marker raises JWRN_JPEG_EOF after the header and
    // is kept. One cut inside the scan also raises JWRN_HIT_MARKER once the entropy decoder runs
    // out of bits, and that stops it.
    const bool stop =
        code == JWRN_HIT_MARKER || (code == JWRN_JPEG_EOF && (!err->headerRead || err->needsEveryScan));
    if (code == JWRN_JPEG_EOF) err->sawEnd = true;
    if (!stop) return; // other warnings keep what decoded
    err->truncated = true;
    std::snprintf(err->message, JMSG_LENGTH_MAX, "the data ends before the image");
    jpegStop(cinfo);
}

void jpegProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    // Scan 256 still passes and scan 257 stops the decode. Since `truncated` is not set here, the
    // setjmp handler reports Broken unless the data had also run out.
    if (d->input_scan_number > maxJpegScans) {
        std::snprintf(reinterpret_cast<JpegError*>(cinfo->err)->message, JMSG_LENGTH_MAX, "too many scans");
        jpegStop(cinfo);
    }
}

// Carries the request in and the outcome out of decodeJpegInto. It lives in decodeJpeg's frame,
// which no jump skips, so its vector, string and shared pointer are destroyed normally however
// libjpeg ends.
struct JpegTarget {
    const Request* request = nullptr;
    PixelSize source;
    PixelSize wanted;
    // What libjpeg writes: the image itself when it decodes to the size wanted, else pixels at
    // the scale it decodes to, resampled afterwards.
    std::shared_ptr<gfx::Image> image;
    std::vector<std::uint32_t> pixels;
    // Points into `image` or into `pixels`, whichever was allocated; null tells jpegBuffer that
    // the allocation failed.
    std::uint32_t* out = nullptr;
    int width = 0;
    int height = 0;
    // Set before a deliberate jpegStop to name the reason; while it is None, the setjmp handler
    // picks Truncated or Broken itself.
    Failure failure = Failure::None;
    std::string error;
};

// Steps that allocate or call back into the caller, kept out of the frame that libjpeg jumps to.
bool jpegAdmit(JpegTarget* target, std::size_t bytes) noexcept {
    // Exceptions end here because one leaving decodeJpegInto would skip jpeg_destroy_decompress.
    // The caller gets false and leaves through jpegStop, which does the cleanup.
    try {
        if (admitted(*target->request, bytes)) return true;
        target->failure = Failure::TooLarge;
        target->error = "jpeg: not enough memory for decoding";
    } catch (...) {
        target->failure = Failure::TooLarge;
        target->error = "jpeg: cannot allocate";
    }
    return false;
}

bool jpegBuffer(JpegTarget* target, unsigned w, unsigned h) noexcept {
    try {
        target->width = static_cast<int>(w);
        target->height = static_cast<int>(h);
        // At the wanted size libjpeg can write straight into the final image, which saves a second
        // buffer and the copy. Otherwise `image` stays null, and decodeJpeg takes that as the sign
        // to resample.
        if (target->width == target->wanted.width && target->height == target->wanted.height) {
            target->image = gfx::Image::make(target->width, target->height,
                                             target->request->scale * w / target->source.width);
            target->out = target->image ? target->image->mutablePixels() : nullptr;
        } else {
            target->pixels.resize(static_cast<std::size_t>(w) * h);
            target->out = target->pixels.data();
        }
    } catch (...) {
        target->out = nullptr;
    }
    if (target->out) return true;
    target->failure = Failure::TooLarge;
    target->error = "jpeg: cannot allocate";
    return false;
}

bool jpegSizes(JpegTarget* target, unsigned w, unsigned h) noexcept {
    try {
        // Both sizes must be set before the scaling is chosen and before jpegBuffer, which
        // compares against `wanted` and divides by the source width.
        target->source = {static_cast<int>(w), static_cast<int>(h)};
        target->wanted = ImageDecoder::coverSize(target->source, target->request->target);
        return true;
    } catch (...) {
        return false;
    }
}

// Each colour is the remaining light of its ink times that of black: stored values of 200 and 128
// give (25600 + 127) / 255 = 100. The alpha is always 255, so the row needs no premultiplying.
void cmykRowToArgb(const JSAMPLE* in, std::uint32_t* out, unsigned width, bool inverted) {
    for (unsigned x = 0; x < width; ++x, in += 4) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        // Plain ink amounts are flipped to the same convention first: an ink of 55 becomes 200.
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        // Adobe files store the inks inverted, so each value is already 255 - ink.
        out[x] = 0xFF000000u | (((c * k + 127) / 255) << 16) | (((m * k + 127) / 255) << 8) |
                 ((y * k + 127) / 255);
    }
}

// The coefficients that a file needing every scan keeps for the whole image until the last one.
std::size_t jpegCoefficientBytes(const jpeg_decompress_struct& cinfo) {
    std::size_t total = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& c = cinfo.comp_info[i];
        // Rounds the block count up to a multiple of the sampling factor, as libjpeg stores whole
        // interleaved units: 13 blocks at factor 2 become (13 + 1) / 2 * 2 = 14. The counts are
        // filled in while the header is read, so this can only be called after that.
        const std::size_t across =
            (c.width_in_blocks + c.h_samp_factor - 1) / c.h_samp_factor * c.h_samp_factor;
        const std::size_t down =
            (c.height_in_blocks + c.v_samp_factor - 1) / c.v_samp_factor * c.v_samp_factor;
        total += across * down * sizeof(JBLOCK);
    }
    return total;
}

// Fills `target` and reports through it. Leaving on success releases libjpeg's state at the end,
// while library errors and this function's own refusals go through the setjmp branch, which does
// the same cleanup.
void decodeJpegInto(const std::uint8_t* data, std::size_t size, JpegTarget* target) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    jpeg_progress_mgr progress;
    // With the struct zeroed, the memory manager pointer is null until creation sets it, and
    // jpeg_destroy_decompress then has nothing to free if creation itself fails.
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.manager);
    err.manager.error_exit = jpegErrorExit;
    err.manager.emit_message = jpegMessage;
    err.message[0] = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        // A reason and text already set by a helper are kept; only what is still missing is filled
        // in from the libjpeg error.
        if (target->failure == Failure::None)
            target->failure = err.truncated || err.sawEnd ? Failure::Truncated : Failure::Broken;
        if (target->error.empty()) target->error = std::string("jpeg: ") + err.message;
        target->width = target->height = 0;
        target->image = nullptr;
        return;
    }
    jpeg_create_decompress(&cinfo);
    // Set after jpeg_create_decompress because that call clears the struct apart from a few fields
    // such as `err`, which for the same reason could be installed before it.
    progress.progress_monitor = jpegProgress;
    cinfo.progress = &progress;
    // libjpeg reads from the caller's bytes in place, so they must stay valid until the decode is
    // over.
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    err.headerRead = true;
    err.needsEveryScan = cinfo.progressive_mode || jpeg_has_multiple_scans(&cinfo);
    // Checked before the output scale is chosen or any pixel buffer made. `target->error` stays
    // empty on this path, so the text written to err.message is the one reported.
    if (!fitsLimits(cinfo.image_width, cinfo.image_height) ||
        !jpegSizes(target, cinfo.image_width, cinfo.image_height)) {
        target->failure = Failure::TooLarge;
        std::snprintf(err.message, JMSG_LENGTH_MAX, "too large (%u x %u)", cinfo.image_width,
                      cinfo.image_height);
        jpegStop(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : (littleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB);
    // The smallest of libjpeg's fast scalings (1/8, 1/4, 1/2) that leaves twice the size wanted:
    // scaling inside each 8 x 8 block smears sharp edges, which the resampling after it evens out.
    cinfo.scale_num = 8;
    cinfo.scale_denom = 8;
    const PixelSize wanted = target->wanted;
    // For a 4000 x 6000 file wanted at 400 x 600, 1/8 gives 500 x 750, which is below 800 x 1200;
    // 2/8 gives 1000 x 1500 and is taken. If none is large enough, 8/8 stays and the file is
    // decoded at full size.
    for (unsigned m : {1u, 2u, 4u}) {
        const unsigned w = (cinfo.image_width * m + 7) / 8, h = (cinfo.image_height * m + 7) / 8;
        if (w >= 2u * unsigned(wanted.width) && h >= 2u * unsigned(wanted.height)) {
            cinfo.scale_num = m;
            break;
        }
    }
    jpeg_calc_output_dimensions(&cinfo);
    const unsigned width = cinfo.output_width, height = cinfo.output_height;
    // Counts libjpeg's own memory on top of the pixels: an amount that grows with the row width,
    // plus the coefficients of the whole image when several scans must be gathered.
    const std::size_t working =
        std::size_t(cinfo.image_width) * 256 + (err.needsEveryScan ? jpegCoefficientBytes(cinfo) : 0);
    const bool resampled = int(width) != wanted.width || int(height) != wanted.height;
    if (!jpegAdmit(target, pixelBytes(width, height) +
                               (resampled ? pixelBytes(wanted.width, wanted.height) : 0) + working)) {
        // Only a placeholder: jpegAdmit has already put its own text in target->error, and the
        // handler does not replace that.
        std::snprintf(err.message, JMSG_LENGTH_MAX, "refused");
        jpegStop(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    // libjpeg refuses to grow past what was admitted rather than trusting the estimate.
    cinfo.mem->max_memory_to_use = static_cast<long>(working + (16u << 20));
    if (!jpegBuffer(target, width, height)) jpegStop(reinterpret_cast<j_common_ptr>(&cinfo));
    // This is where libjpeg allocates its large arrays, so the memory limit has to be set by now.
    // For a file with several scans it also reads them all here, with jpegProgress counting along.
    jpeg_start_decompress(&cinfo);
    std::uint32_t* pixels = target->out;
    // Taken from libjpeg's image pool so that jpeg_destroy_decompress frees it on the jump path as
    // well; a vector here would put a destructor in the frame being jumped to.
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
    // Reads on to the end marker, where a single-scan file without one raises the tolerated
    // warning. If the loop broke off early, libjpeg reports too little data as a fatal error from
    // here.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

// The frame header's size; a frame of its own, since libjpeg jumps to it on errors.
bool jpegHeaderSize(const std::uint8_t* data, std::size_t size, unsigned* w, unsigned* h) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.manager);
    err.manager.error_exit = jpegErrorExit;
    err.manager.emit_message = jpegMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    *w = cinfo.image_width;
    *h = cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

Result decodeJpeg(std::string_view data, const Request& request) {
    JpegTarget target;
    target.request = &request;
    // The target refers to `request` by pointer and is used only within this call. Failures are
    // looked at first, because the handler also clears the image and the dimensions.
    decodeJpegInto(bytes(data), data.size(), &target);
    if (target.failure != Failure::None) return failed(target.failure, target.error);
    if (target.width == 0) return failed(Failure::Broken, "jpeg: nothing decoded");
    if (target.image) {
        Result r;
        r.image = std::move(target.image);
        r.whole = target.wanted == target.source;
        return r;
    }
    return finish(target.pixels.data(), target.width, target.height, target.source, target.wanted,
                  request.scale);
}

// The RIFF header tells the length of the whole file: less data than that was cut off.
bool webpCutShort(std::string_view data) {
    if (data.size() < 12) return true;
    // The length field does not count the first 8 bytes: a value of 992 needs 1000 bytes of data.
    // The sum is done in 64 bits so that a field near the 32-bit maximum cannot wrap round to a
    // small number, and extra bytes after the file are accepted.
    return std::uint64_t(le32(bytes(data) + 4)) + 8 > data.size();
}

Result decodeAnimatedWebp(std::string_view data, const Request& request, PixelSize source, PixelSize wanted) {
    const WEBP_CSP_MODE mode = littleEndian ? MODE_bgrA : MODE_Argb;
    // The decoder keeps the canvas and the one before it.
    if (!admitted(request,
                  2 * pixelBytes(source.width, source.height) + pixelBytes(wanted.width, wanted.height)))
        return refused("webp");
    WebPData webpData{bytes(data), data.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = mode;
    options.use_threads = 0;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&webpData, &options);
    WebPAnimInfo info;
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    // Starts out as the failure and is replaced only if each step of the condition below succeeds.
    // The canvas must match `source` exactly because finish reads it with those dimensions.
    Result r = failed(Failure::Broken, "webp: cannot decode the first frame");
    if (decoder && WebPAnimDecoderGetInfo(decoder, &info) && int(info.canvas_width) == source.width &&
        int(info.canvas_height) == source.height && WebPAnimDecoderGetNext(decoder, &canvas, &timestamp))
        r = finish(reinterpret_cast<const std::uint32_t*>(canvas), source.width, source.height, source,
                   wanted, request.scale);
    // The canvas belongs to the decoder, so this has to come after finish has read it. A null
    // decoder is accepted here.
    WebPAnimDecoderDelete(decoder);
    return r;
}

Result decodeWebp(std::string_view data, const Request& request) {
    if (webpCutShort(data)) return failed(Failure::Truncated, "webp: the data ends before the image");
    WebPBitstreamFeatures features;
    if (const VP8StatusCode status = WebPGetFeatures(bytes(data), data.size(), &features);
        status != VP8_STATUS_OK)
        return failed(status == VP8_STATUS_NOT_ENOUGH_DATA ? Failure::Truncated : Failure::Broken,
                      "webp: not a valid file");
    // For extended files these are the canvas dimensions, checked before the animation decoder
    // allocates its canvas.
    if (!fitsLimits(features.width, features.height))
        return tooLarge("webp", features.width, features.height);
    const PixelSize source{features.width, features.height},
        wanted = ImageDecoder::coverSize(source, request.target);
    // WebPDecode handles still images only, so an animated file goes through the animation
    // decoder, which yields its first frame.
    if (features.has_animation) return decodeAnimatedWebp(data, request, source, wanted);

    // Lossy files decode a few rows at a time (and an alpha plane); lossless ones hold every pixel.
    const std::size_t working =
        features.format == 1 ? std::size_t(source.width) * (features.has_alpha ? source.height : 0) +
                                   std::size_t(source.width) * 64
                             : pixelBytes(source.width, source.height) + std::size_t(source.width) * 64;
    if (!admitted(request, pixelBytes(wanted.width, wanted.height) + working)) return refused("webp");
    Result r;
    r.whole = wanted == source;
    r.image = gfx::Image::make(wanted.width, wanted.height, request.scale * wanted.width / source.width);
    if (!r.image) return failed(Failure::TooLarge, "webp: cannot allocate");
    WebPDecoderConfig config;
    WebPInitDecoderConfig(&config);
    config.output.colorspace = littleEndian ? MODE_bgrA : MODE_Argb; // premultiplied ARGB words
    // libwebp writes straight into the image's pixels and does not own them, so WebPFreeDecBuffer
    // below leaves them alone. Stride and size are in bytes and must match an image whose rows
    // have no padding.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = reinterpret_cast<std::uint8_t*>(r.image->mutablePixels());
    config.output.u.RGBA.stride = wanted.width * 4;
    config.output.u.RGBA.size = pixelBytes(wanted.width, wanted.height);
    // libwebp scales while decoding, so no full-size pixel buffer and no resampling is needed,
    // which is why the admission above counts only the wanted size for output.
    if (!r.whole) {
        config.options.use_scaling = 1;
        config.options.scaled_width = wanted.width;
        config.options.scaled_height = wanted.height;
    }
    const VP8StatusCode status = WebPDecode(bytes(data), data.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return failed(status == VP8_STATUS_NOT_ENOUGH_DATA ? Failure::Truncated : Failure::Broken,
                      "webp: decoding failed (status " + std::to_string(status) + ")");
    return r;
}

// Top-level boxes that reach past the end of the data: the file was cut off.
bool bmffCutShort(std::string_view data) {
    std::uint64_t at = 0;
    while (at < data.size()) {
        if (data.size() - at < 8) return true;
        std::uint64_t size = be32(bytes(data) + at);
        // A size of 1 means that the real length follows as 64 bits after the type, which needs 16
        // bytes of header.
        if (size == 1) {
            if (data.size() - at < 16) return true;
            size = (std::uint64_t(be32(bytes(data) + at + 8)) << 32) | be32(bytes(data) + at + 12);
        }
        if (size == 0) return false; // the last box, to the end of the data
        if (size < 8) return false;  // damaged rather than cut
        // Compared with what is left instead of adding to `at`, so a huge 64-bit size cannot
        // overflow. It also keeps `at` within the data, and as sizes below 8 have returned
        // already, each round moves forward.
        if (size > data.size() - at) return true;
        at += size;
    }
    return false;
}

Result decodeAvif(std::string_view data, const Request& request) {
    avifDecoder* decoder = avifDecoderCreate();
    if (!decoder) return failed(Failure::TooLarge, "avif: cannot create a decoder");
    // Prefers dav1d when libavif was built with it; otherwise the choice stays with libavif.
    if (avifCodecName(AVIF_CODEC_CHOICE_DAV1D, AVIF_CODEC_FLAG_CAN_DECODE))
        decoder->codecChoice = AVIF_CODEC_CHOICE_DAV1D;
    decoder->maxThreads = 1; // decoding already runs on several worker threads
    decoder->imageSizeLimit = static_cast<std::uint32_t>(ImageDecoder::maxPixels);
    decoder->imageDimensionLimit = ImageDecoder::maxSide;
    decoder->ignoreExif = AVIF_TRUE;
    decoder->ignoreXMP = AVIF_TRUE;
    // Files from the wild often miss boxes that the strict reading insists on.
    decoder->strictFlags = AVIF_STRICT_DISABLED;
    // libavif can report a cut-off file as some other error, so the box lengths are consulted as
    // well before it is called broken.
    auto avifFailure = [data](avifResult result) {
        const bool cut = result == AVIF_RESULT_TRUNCATED_DATA || bmffCutShort(data);
        return failed(cut ? Failure::Truncated : Failure::Broken,
                      std::string("avif: ") + avifResultToString(result));
    };
    Result r;
    // The decoder reads the caller's bytes in place, so `data` must outlive it. Parsing then fills
    // in the dimensions without decoding a frame.
    avifResult result = avifDecoderSetIOMemory(decoder, bytes(data), data.size());
    if (result == AVIF_RESULT_OK) result = avifDecoderParse(decoder);
    if (result != AVIF_RESULT_OK) {
        avifDecoderDestroy(decoder);
        return avifFailure(result);
    }
    const avifImage* parsed = decoder->image;
    if (!fitsLimits(parsed->width, parsed->height)) {
        // The message is built before the decoder is destroyed, because `parsed` points at an
        // image the decoder owns.
        r = tooLarge("avif", parsed->width, parsed->height);
        avifDecoderDestroy(decoder);
        return r;
    }
    const PixelSize source{int(parsed->width), int(parsed->height)},
        wanted = ImageDecoder::coverSize(source, request.target);
    const bool scaled = wanted != source;
    // The codec's planes, twice for its own frame and libavif's, then the colour pixels.
    const double sample = parsed->depth > 8 ? 2 : 1;
    const double planes = parsed->yuvFormat == AVIF_PIXEL_FORMAT_YUV444   ? 3
                          : parsed->yuvFormat == AVIF_PIXEL_FORMAT_YUV422 ? 2
                          : parsed->yuvFormat == AVIF_PIXEL_FORMAT_YUV400 ? 1
                                                                          : 1.5;
    const std::size_t yuv = static_cast<std::size_t>(double(source.width) * source.height * sample *
                                                     (planes + (decoder->alphaPresent ? 1 : 0)));
    if (!admitted(request, 2 * yuv + pixelBytes(source.width, source.height) +
                               (scaled ? pixelBytes(wanted.width, wanted.height) : 0))) {
        avifDecoderDestroy(decoder);
        return refused("avif");
    }
    result = avifDecoderNextImage(decoder);
    if (result != AVIF_RESULT_OK) {
        avifDecoderDestroy(decoder);
        return avifFailure(result);
    }
    const avifImage* image = decoder->image;
    // The buffer is sized from the parsed dimensions while the conversion writes as many rows and
    // columns as the decoded frame has, so the two must agree before converting.
    if (int(image->width) != source.width || int(image->height) != source.height) {
        avifDecoderDestroy(decoder);
        return failed(Failure::Broken, "avif: the frame is not the size the file declares");
    }
    std::shared_ptr<gfx::Image> whole =
        scaled ? nullptr : gfx::Image::make(source.width, source.height, request.scale);
    std::vector<std::uint32_t> buffer;
    if (scaled) buffer.resize(static_cast<std::size_t>(source.width) * source.height);
    if (!scaled && !whole) {
        avifDecoderDestroy(decoder);
        return failed(Failure::TooLarge, "avif: cannot allocate");
    }
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.format = littleEndian ? AVIF_RGB_FORMAT_BGRA : AVIF_RGB_FORMAT_ARGB;
    rgb.depth = 8;
    // The conversion multiplies by alpha itself, so unlike the PNG path there is no separate pass
    // over the pixels.
    rgb.alphaPremultiplied = AVIF_TRUE;
    rgb.pixels = reinterpret_cast<std::uint8_t*>(whole ? whole->mutablePixels() : buffer.data());
    rgb.rowBytes = static_cast<std::uint32_t>(source.width) * 4;
    result = avifImageYUVToRGB(image, &rgb);
    // Comes after the conversion because `image` and its planes belong to the decoder. avifFailure
    // needs only the result code and the file data, so it can still run afterwards.
    avifDecoderDestroy(decoder);
    if (result != AVIF_RESULT_OK) return avifFailure(result);
    if (!scaled) {
        r.image = std::move(whole);
        r.whole = true;
        return r;
    }
    return finish(buffer.data(), source.width, source.height, source, wanted, request.scale);
}

// The main brand sits at offset 8 and the compatible ones start at 16, after a 4-byte version. A
// box of 32 bytes therefore has compatible brands at 16, 20, 24 and 28.
bool hasAvifBrand(std::string_view data) {
    if (data.size() < 16) return false;
    const std::uint8_t* p = bytes(data);
    if (std::memcmp(p + 4, "ftyp", 4) != 0) return false;
    std::size_t boxSize = be32(p);
    // An implausible size, or one reaching past the data, does not rule the file out: the search
    // then covers at most 256 bytes. This lets a cut-off file still be recognised and later
    // reported as truncated.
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

// Gives the smallest size with the source's proportions that covers the target on both sides. For
// 1000 x 1500 and a target of 200 x 200 the width decides, as 200 * 1500 >= 200 * 1000, and the
// height becomes 1500 * 200 / 1000 = 300. Division rounds up so that the derived side does not
// fall short.
PixelSize ImageDecoder::coverSize(PixelSize source, PixelSize target) {
    // An empty target asks for the full size.
    if (target.empty() || source.empty()) return source;
    const long long w = source.width, h = source.height, tw = target.width, th = target.height;
    PixelSize out;
    if (tw * h >= th * w) // the width decides
        out = {target.width, static_cast<int>((h * tw + w - 1) / w)};
    else
        out = {static_cast<int>((w * th + h - 1) / h), target.height};
    // Never enlarges: if either side would reach the source's, the source size itself is the
    // answer, and decoders can then compare with `source` to see whether scaling is needed.
    if (out.width >= source.width || out.height >= source.height) return source;
    return {std::max(1, out.width), std::max(1, out.height)};
}

// Each length test comes before the bytes are looked at, so short or empty data falls through to
// Unknown.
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

// Reads headers only and asks for no admission, since no pixels are allocated. Damaged data,
// unknown formats and dimensions beyond the limits all give an empty result, without telling which
// it was.
std::optional<PixelSize> ImageDecoder::sizeOf(std::string_view data) {
    auto size = [](long long w, long long h) -> std::optional<PixelSize> {
        if (!fitsLimits(w, h)) return std::nullopt;
        return PixelSize{static_cast<int>(w), static_cast<int>(h)};
    };
    switch (sniff(data)) {
    case ImageFormat::Png: {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return std::nullopt;
        png_image_free(&image);
        // Freeing releases libpng's internal state but leaves the plain fields of `image`, so the
        // dimensions can still be read.
        return size(image.width, image.height);
    }
    case ImageFormat::Jpeg: {
        unsigned w = 0, h = 0;
        if (!jpegHeaderSize(bytes(data), data.size(), &w, &h)) return std::nullopt;
        return size(w, h);
    }
    case ImageFormat::Webp: {
        WebPBitstreamFeatures features;
        if (WebPGetFeatures(bytes(data), data.size(), &features) != VP8_STATUS_OK) return std::nullopt;
        return size(features.width, features.height);
    }
    case ImageFormat::Avif: {
        avifDecoder* decoder = avifDecoderCreate();
        if (!decoder) return std::nullopt;
        decoder->strictFlags = AVIF_STRICT_DISABLED;
        std::optional<PixelSize> out;
        if (avifDecoderSetIOMemory(decoder, bytes(data), data.size()) == AVIF_RESULT_OK &&
            avifDecoderParse(decoder) == AVIF_RESULT_OK)
            out = size(decoder->image->width, decoder->image->height);
        avifDecoderDestroy(decoder);
        return out;
    }
    case ImageFormat::Unknown:
        break;
    }
    return std::nullopt;
}

ImageDecoder::Result ImageDecoder::decode(std::string_view data, const Request& request) {
    try {
        switch (sniff(data)) {
        case ImageFormat::Png:
            return decodePng(data, request);
        case ImageFormat::Jpeg:
            return decodeJpeg(data, request);
        case ImageFormat::Webp:
            return decodeWebp(data, request);
        case ImageFormat::Avif:
            return decodeAvif(data, request);
        case ImageFormat::Unknown:
            break;
        }
        // Reached only for Unknown, as the other cases return.
        return failed(Failure::Unsupported, data.empty() ? "no data" : "not an image of a supported format");
    } catch (const std::exception& e) { // memory exhaustion while copying a frame
        // The decoders' buffers are vectors that throw when memory runs out; turning that into
        // TooLarge gives callers the same kind of Result as a refused admission.
        return failed(Failure::TooLarge, e.what());
    }
}

// Sets only the scale and leaves the rest of the request at its defaults. `error` is written only
// on failure, so a caller's string keeps its old contents after a success.
std::shared_ptr<gfx::Image> ImageDecoder::decode(std::string_view data, double scale, std::string* error) {
    Request request;
    request.scale = scale;
    Result r = decode(data, request);
    if (!r.image && error) *error = r.message;
    return r.image;
}

std::shared_ptr<gfx::Image> ImageDecoder::decodeFile(const std::string& path, std::string* error,
                                                     PixelSize target) {
    auto fail = [&](const char* message) -> std::shared_ptr<gfx::Image> {
        if (error) *error = message;
        return nullptr;
    };
    // Checked apart from reading so that a missing file gets a different message from one that is
    // over maxFileBytes or fails while being read.
    if (!core::paths::isReadableFile(path)) return fail("no readable file");
    auto data = core::paths::readFile(path, maxFileBytes);
    if (!data) return fail("file cannot be read or is too large");
    Request request;
    request.scale = scaleFromName(path);
    request.target = target;
    Result r = decode(*data, request);
    // Only images loaded through this function are given their path as source; those decoded from
    // bytes have none set here.
    if (r.image) r.image->setSource(path);
    if (!r.image && error) *error = r.message;
    return r.image;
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

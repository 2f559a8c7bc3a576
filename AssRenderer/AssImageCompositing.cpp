#include "AssRenderer/AssRendererBridgeInternal.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vorn::ass_bridge_internal {

namespace {

// What an image's colour gives each of its pixels: opacity is 255 minus libass's transparency.
struct Paint {
    uint32_t opacity, red, green, blue;

    explicit Paint(uint32_t color)
        : opacity(255 - (color & 0xFF)), red(color >> 24), green((color >> 16) & 0xFF),
          blue((color >> 8) & 0xFF) {}

    // p = opacity x coverage; below 255 nothing is written (0). Otherwise alpha a = p / 255 and each
    // colour a x colour / 255, all rounded down.
    uint32_t word(uint32_t coverage) const {
        uint32_t p = opacity * coverage;
        if (p < 255) return 0;
        uint32_t a = p / 255;
        return a << 24 | (a * red / 255) << 16 | (a * green / 255) << 8 | a * blue / 255;
    }
};

void drawRowPlain(const unsigned char* coverage, uint32_t* out, int64_t count, const Paint& paint) {
    for (int64_t i = 0; i < count;) {
        // Runs of no coverage are skipped a word at a time.
        uint64_t eight = 1;
        if (count - i >= 8) std::memcpy(&eight, coverage + i, 8);
        if (eight == 0) {
            i += 8;
            continue;
        }
        for (int64_t end = std::min(i + 8, count); i < end; ++i)
            if (uint32_t word = paint.word(coverage[i])) out[i] = word;
    }
}

void drawPlain(const CompositeBlock& b) {
    const Paint paint(b.color);
    for (int64_t row = 0; row < b.rows; ++row)
        drawRowPlain(b.coverage + row * b.coverageStride, b.out + row * b.outStride, b.width, paint);
}

#if defined(__x86_64__)

// The vector kernels do the plain arithmetic in 16-bit lanes: every product is at most 255 x 255, and
// x / 255 rounded down is (x x 0x8081) >> 23 for every x below 65536. They draw a step of 16 or 32
// pixels at a time; the last step of a row is moved back to end at the row's end, which draws a few
// pixels a second time with the same words and so changes nothing.

inline __m128i div255(__m128i v) {
    return _mm_srli_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(short(0x8081))), 7);
}

struct Lanes128 {
    __m128i opacity, red, green, blue;
    explicit Lanes128(const Paint& p)
        : opacity(_mm_set1_epi16(short(p.opacity))), red(_mm_set1_epi16(short(p.red))),
          green(_mm_set1_epi16(short(p.green))), blue(_mm_set1_epi16(short(p.blue))) {}
};

// Eight 16-bit coverages give eight words, returned as pixels 0-3 and 4-7: blue, green, red and
// alpha bytes from the low address up.
inline void words128(__m128i coverage, const Lanes128& l, __m128i& first, __m128i& second) {
    __m128i a = div255(_mm_mullo_epi16(coverage, l.opacity));
    __m128i r = div255(_mm_mullo_epi16(a, l.red));
    __m128i g = div255(_mm_mullo_epi16(a, l.green));
    __m128i b = div255(_mm_mullo_epi16(a, l.blue));
    __m128i bg = _mm_or_si128(b, _mm_slli_epi16(g, 8));
    __m128i ra = _mm_or_si128(r, _mm_slli_epi16(a, 8));
    first = _mm_unpacklo_epi16(bg, ra);
    second = _mm_unpackhi_epi16(bg, ra);
}

// A word of 0 (alpha 0) keeps what the pixel held; any other word has alpha of at least 1.
inline void store128(uint32_t* out, __m128i words) {
    __m128i held = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
    __m128i keep = _mm_cmpeq_epi32(words, _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(words, _mm_and_si128(keep, held)));
}

// Every x86-64 machine has SSE2.
void drawSse2(const CompositeBlock& b) {
    if (b.width < 16) return drawPlain(b);
    const Lanes128 lanes{Paint(b.color)};
    const __m128i zero = _mm_setzero_si128();
    for (int64_t row = 0; row < b.rows; ++row) {
        const unsigned char* coverage = b.coverage + row * b.coverageStride;
        uint32_t* out = b.out + row * b.outStride;
        for (int64_t i = 0; i < b.width; i += 16) {
            int64_t at = std::min(i, b.width - 16);
            __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + at));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(c, zero)) == 0xFFFF) continue;
            __m128i w0, w1, w2, w3;
            words128(_mm_unpacklo_epi8(c, zero), lanes, w0, w1);
            words128(_mm_unpackhi_epi8(c, zero), lanes, w2, w3);
            store128(out + at, w0);
            store128(out + at + 4, w1);
            store128(out + at + 8, w2);
            store128(out + at + 12, w3);
        }
    }
}

#define VORN_AVX2 __attribute__((target("avx2")))

VORN_AVX2 inline __m256i div255(__m256i v) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(v, _mm256_set1_epi16(short(0x8081))), 7);
}

struct Lanes256 {
    __m256i opacity, red, green, blue;
    VORN_AVX2 explicit Lanes256(const Paint& p)
        : opacity(_mm256_set1_epi16(short(p.opacity))), red(_mm256_set1_epi16(short(p.red))),
          green(_mm256_set1_epi16(short(p.green))), blue(_mm256_set1_epi16(short(p.blue))) {}
};

// The colours subtitles mostly use (a white fill, a black outline and shadow) need fewer steps than
// any colour: each kind is drawn with only the steps it needs.
enum class Shade { White, Black, Grey, Colour };

Shade shadeOf(const Paint& p) {
    if (p.red != p.green || p.green != p.blue) return Shade::Colour;
    return p.red == 255 ? Shade::White : p.red == 0 ? Shade::Black : Shade::Grey;
}

// As words128, within each 128-bit half. Opaque images have a = coverage; white makes each colour a,
// black makes it 0, and grey works out one colour for all three.
template <bool Opaque, Shade S>
VORN_AVX2 inline void words256(__m256i coverage, const Lanes256& l, __m256i& first, __m256i& second) {
    __m256i a = Opaque ? coverage : div255(_mm256_mullo_epi16(coverage, l.opacity));
    __m256i r = S == Shade::White   ? a
                : S == Shade::Black ? _mm256_setzero_si256()
                                    : div255(_mm256_mullo_epi16(a, l.red));
    __m256i g = S != Shade::Colour ? r : div255(_mm256_mullo_epi16(a, l.green));
    __m256i b = S != Shade::Colour ? r : div255(_mm256_mullo_epi16(a, l.blue));
    __m256i bg = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
    __m256i ra = _mm256_or_si256(r, _mm256_slli_epi16(a, 8));
    first = _mm256_unpacklo_epi16(bg, ra);
    second = _mm256_unpackhi_epi16(bg, ra);
}

VORN_AVX2 inline void store256(uint32_t* out, __m256i words) {
    __m256i held = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
    __m256i keep = _mm256_cmpeq_epi32(words, _mm256_setzero_si256());
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_blendv_epi8(words, held, keep));
}

template <bool Opaque, Shade S> VORN_AVX2 void drawAvx2(const CompositeBlock& b, const Paint& paint) {
    const Lanes256 lanes{paint};
    const __m256i zero = _mm256_setzero_si256();
    for (int64_t row = 0; row < b.rows; ++row) {
        const unsigned char* coverage = b.coverage + row * b.coverageStride;
        uint32_t* out = b.out + row * b.outStride;
        for (int64_t i = 0; i < b.width; i += 32) {
            int64_t at = std::min(i, b.width - 32);
            __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coverage + at));
            if (_mm256_testz_si256(c, c)) continue;
            // The unpacks stay within each 128-bit half: the low coverages are pixels 0-7 and 16-23,
            // the high ones 8-15 and 24-31; the words come out in fours and are put back in order.
            __m256i a0, a1, b0, b1;
            words256<Opaque, S>(_mm256_unpacklo_epi8(c, zero), lanes, a0, a1); // 0-3|16-19, 4-7|20-23
            words256<Opaque, S>(_mm256_unpackhi_epi8(c, zero), lanes, b0, b1); // 8-11|24-27, 12-15|28-31
            store256(out + at, _mm256_permute2x128_si256(a0, a1, 0x20));
            store256(out + at + 8, _mm256_permute2x128_si256(b0, b1, 0x20));
            store256(out + at + 16, _mm256_permute2x128_si256(a0, a1, 0x31));
            store256(out + at + 24, _mm256_permute2x128_si256(b0, b1, 0x31));
        }
    }
}

template <Shade S> VORN_AVX2 void drawAvx2(const CompositeBlock& b, const Paint& paint) {
    if (paint.opacity == 255)
        drawAvx2<true, S>(b, paint);
    else
        drawAvx2<false, S>(b, paint);
}

VORN_AVX2 void drawAvx2(const CompositeBlock& b) {
    if (b.width < 32) return drawSse2(b);
    const Paint paint(b.color);
    switch (shadeOf(paint)) {
    case Shade::White:
        return drawAvx2<Shade::White>(b, paint);
    case Shade::Black:
        return drawAvx2<Shade::Black>(b, paint);
    case Shade::Grey:
        return drawAvx2<Shade::Grey>(b, paint);
    case Shade::Colour:
        return drawAvx2<Shade::Colour>(b, paint);
    }
}

#undef VORN_AVX2

constexpr CompositeKernel kKernels[] = {{"plain", drawPlain}, {"sse2", drawSse2}, {"avx2", drawAvx2}};

std::size_t kernelsThisMachineRuns() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? 3 : 2;
}

#else

constexpr CompositeKernel kKernels[] = {{"plain", drawPlain}};

std::size_t kernelsThisMachineRuns() {
    return 1;
}

#endif

// The part of an image inside the buffer: where its coverage starts, and where and how much it draws.
struct Visible {
    const unsigned char* coverage;
    int64_t coverageStride;
    int64_t x, y, width, height;
    uint32_t color;
};

std::optional<Visible> clip(const ASS_Image& image, int32_t width, int32_t height) {
    if (image.w < 1 || image.h < 1 || !image.bitmap) return std::nullopt;
    // 64-bit so that positions near the integer limits cannot overflow.
    int64_t x = image.dst_x, y = image.dst_y, w = image.w, h = image.h;
    int64_t visibleWidth = x + w > width ? width - std::max<int64_t>(x, 0) : w + std::min<int64_t>(x, 0);
    int64_t visibleHeight = y + h > height ? height - std::max<int64_t>(y, 0) : h + std::min<int64_t>(y, 0);
    if (visibleWidth < 1 || visibleHeight < 1) return std::nullopt;
    const unsigned char* coverage =
        image.bitmap + (-std::min<int64_t>(y, 0)) * image.stride + (-std::min<int64_t>(x, 0));
    return Visible{
        coverage,      image.stride, std::max<int64_t>(x, 0), std::max<int64_t>(y, 0), visibleWidth,
        visibleHeight, image.color};
}

// Draws the image's rows from buffer row `top` up to `bottom`.
void drawRows(const Visible& v, int64_t top, int64_t bottom, uint32_t* pixels, int32_t stride,
              const CompositeKernel& kernel) {
    int64_t from = std::max(top, v.y), to = std::min(bottom, v.y + v.height);
    if (from >= to) return;
    kernel.draw({v.coverage + (from - v.y) * v.coverageStride, v.coverageStride, pixels + from * stride + v.x,
                 stride, v.width, to - from, v.color});
}

const CompositeKernel& chosen(const CompositeKernel* kernel) {
    return kernel ? *kernel : compositeKernels().back();
}

} // namespace

std::span<const CompositeKernel> compositeKernels() {
    static const std::size_t count = kernelsThisMachineRuns();
    return {kKernels, count};
}

void compositeImages(const ASS_Image* images, uint32_t* pixels, int32_t width, int32_t height, int32_t stride,
                     const CompositeKernel* kernel) {
    for (const ASS_Image* image = images; image; image = image->next)
        if (auto v = clip(*image, width, height))
            drawRows(*v, v->y, v->y + v->height, pixels, stride, chosen(kernel));
}

void drawFrame(const ASS_Image* images, uint32_t* pixels, int32_t width, int32_t height, int32_t stride,
               const CompositeKernel* kernel) {
    if (!pixels || width < 1 || height < 1 || stride < width) return;
    std::vector<Visible> visible;
    for (const ASS_Image* image = images; image; image = image->next)
        if (auto v = clip(*image, width, height)) visible.push_back(*v);
    // A band of rows is cleared and then drawn into while it is still in the cache. Within a band
    // the images are drawn in list order, so each pixel sees the same writes as drawing whole images.
    const int64_t bandRows = std::max<int64_t>(1, (64 << 10) / (int64_t(width) * 4));
    for (int64_t top = 0; top < height; top += bandRows) {
        int64_t bottom = std::min<int64_t>(height, top + bandRows);
        for (int64_t row = top; row < bottom; ++row)
            std::memset(pixels + row * stride, 0, std::size_t(width) * sizeof(uint32_t));
        for (const Visible& v : visible)
            drawRows(v, top, bottom, pixels, stride, chosen(kernel));
    }
}

} // namespace vorn::ass_bridge_internal

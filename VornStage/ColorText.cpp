#include "VornStage/ColorText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vorn {

namespace {

// Text as code points, so lengths count characters. A byte that starts no valid UTF-8 sequence
// stands for itself as one character that is neither space nor digit.
std::u32string decodeUtf8(std::string_view text) {
    constexpr char32_t kInvalid = 0xFFFD;
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            out.push_back(kInvalid);
            ++i;
            continue;
        }
        char32_t cp = length == 1 ? b : b & (0x7F >> length);
        bool ok = true;
        for (int k = 1; k < length; ++k) {
            auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms and surrogates are no characters either.
        static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kInvalid);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += length;
    }
    return out;
}

// The Unicode space separators and the horizontal tab; line breaks are not among them.
bool isTrimmedSpace(char32_t c) {
    return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

int hexValue(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
    return -1;
}

// A piece of digits and points that reads as a decimal number: at least one digit, at most one
// point (which may stand first or last).
std::optional<double> readDecimal(const std::string& piece) {
    int points = 0;
    bool digit = false;
    for (char c : piece) {
        if (c == '.')
            ++points;
        else
            digit = true;
    }
    if (!digit || points > 1) return std::nullopt;
    double value = 0;
    auto [end, ec] =
        std::from_chars(piece.data(), piece.data() + piece.size(), value, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range) {
        // Only digits and one point: too large is infinity, too small is 0.
        bool large = false;
        for (char c : piece) {
            if (c == '.') break;
            if (c != '0') large = true;
        }
        return large ? std::numeric_limits<double>::infinity() : 0.0;
    }
    if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

std::optional<gfx::Color> parseRgb(const std::u32string& text) {
    std::vector<double> numbers;
    std::string piece;
    auto flush = [&] {
        if (piece.empty()) return;
        if (auto n = readDecimal(piece)) numbers.push_back(*n);
        piece.clear();
    };
    for (char32_t c : text) {
        if (isDigit(c) || c == U'.') {
            piece.push_back(static_cast<char>(c));
        } else {
            flush();
        }
        if (numbers.size() == 4) break;
    }
    flush();
    if (numbers.size() < 3) return std::nullopt;
    // The fourth number is the alpha as it stands, not a share of 255.
    return gfx::Color::rgba(numbers[0] / 255, numbers[1] / 255, numbers[2] / 255,
                            numbers.size() > 3 ? numbers[3] : 1);
}

// An optional single sign, then hexadecimal digits only; "-" only for the value 0.
std::optional<std::uint64_t> readHex(const std::u32string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == U'+' || text[0] == U'-')) {
        negative = text[0] == U'-';
        i = 1;
    }
    if (i == text.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        int d = hexValue(text[i]);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(d); // at most 8 digits: no overflow
    }
    if (negative && value != 0) return std::nullopt;
    return value;
}

double channel(std::uint64_t value, int shift) {
    return static_cast<double>((value >> shift) & 0xFF) / 255;
}

} // namespace

std::optional<gfx::Color> colorFromHex(std::string_view input) {
    std::u32string text = decodeUtf8(input);
    std::size_t begin = 0, end = text.size();
    while (begin < end && isTrimmedSpace(text[begin]))
        ++begin;
    while (end > begin && isTrimmedSpace(text[end - 1]))
        --end;
    text = text.substr(begin, end - begin);

    if (text.starts_with(U"rgb")) return parseRgb(text);

    if (text.starts_with(U'#')) text.erase(0, 1);
    if (text.size() == 3) {
        std::u32string doubled;
        for (char32_t c : text)
            doubled.append(2, c);
        text = doubled;
    }
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    auto value = readHex(text);
    if (!value) return std::nullopt;
    if (text.size() == 6)
        return gfx::Color::rgba(channel(*value, 16), channel(*value, 8), channel(*value, 0), 1);
    return gfx::Color::rgba(channel(*value, 24), channel(*value, 16), channel(*value, 8), channel(*value, 0));
}

std::optional<gfx::Color> colorFromHeroHex(std::string_view text) {
    return colorFromHex(text);
}

gfx::Color argbColor(std::optional<double> number) {
    if (!number) return gfx::Color::clear();
    // Numbers without a 64-bit integer value (not finite, or out of range) give clear: the
    // conversion would be undefined for them.
    double d = *number;
    if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return gfx::Color::clear();
    auto bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(d)); // two's complement
    return gfx::Color::rgba(channel(bits, 16), channel(bits, 8), channel(bits, 0), channel(bits, 24));
}

} // namespace vorn

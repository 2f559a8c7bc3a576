/*
 * Keeps styled text as a list of runs in reading order. The constructor goes through the string
 * form of append, which drops empty text, so text built from strings alone holds no empty runs.
 */
#include "platform/gfx/AttributedString.h"

namespace vorn::gfx {

AttributedString::AttributedString(std::string text, TextAttributes attributes) {
    append(std::move(text), std::move(attributes));
}

AttributedString& AttributedString::append(std::string text, TextAttributes attributes) {
    // Attributes given with empty text are dropped too, so an empty string cannot carry a
    // paragraph style.
    if (!text.empty()) parts.push_back({std::move(text), std::move(attributes)});
    return *this;
}

AttributedString& AttributedString::append(const AttributedString& other) {
    for (const auto& r : other.parts)
        parts.push_back(r);
    return *this;
}

std::string AttributedString::string() const {
    std::string s;
    for (const auto& r : parts)
        s += r.text;
    return s;
}

bool AttributedString::empty() const {
    return parts.empty();
}

std::optional<ParagraphStyle> AttributedString::paragraphStyle() const {
    for (const auto& r : parts)
        if (r.attributes.paragraphStyle) return r.attributes.paragraphStyle;
    return std::nullopt;
}

} // namespace vorn::gfx

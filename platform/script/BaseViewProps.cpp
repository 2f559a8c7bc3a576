/*
 * Converts loosely typed script values into view properties. applyBaseViewProp handles the shared
 * props: it converts the value first and touches the view only when that has worked, and null puts
 * colours, numbers and flags back to a default. Text props go through TextView, which remembers
 * font size, family and weight and rebuilds the font when one of them is set. Both paths read
 * colours through parseScriptColor. registerBuiltinViewManagers adds the two managers to the
 * shared registry after their describe functions have declared their own props.
 */
#include "platform/script/BaseViewProps.h"

#include "platform/gfx/Font.h"
#include "platform/script/ViewManager.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

#include <cmath>
#include <mutex>

namespace vorn::script {
namespace {

gfx::Color toColor(const ParsedColor& c) {
    return gfx::Color::rgba(c.red, c.green, c.blue, c.alpha);
}

// Error texts begin with ": " so that a caller can put the path of the value in front. `out` is
// left alone on failure.
bool finiteNumber(const core::Value& value, double& out, std::string& error) {
    auto d = value.asNumber();
    if (!d) {
        error = ": expected number, got " + std::string(core::Value::typeName(value.type()));
        return false;
    }
    if (!std::isfinite(*d)) {
        error = ": expected a finite number";
        return false;
    }
    out = *d;
    return true;
}

// Missing members count as 0, so {width: 100, height: 50} lands at the origin, but a member that
// is present must be a finite number. `out` is written only after all checks have passed.
bool readFrame(const core::Value& value, gfx::Rect& out, std::string& error) {
    const core::Object* o = value.asObject();
    if (!o) {
        error = ": expected {x, y, width, height}";
        return false;
    }
    double parts[4] = {0, 0, 0, 0};
    const char* names[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        const core::Value* v = o->find(names[i]);
        if (!v) continue;
        if (!finiteNumber(*v, parts[i], error)) {
            // A string given as the width yields ".width: expected number, got string".
            error = std::string(".") + names[i] + error;
            return false;
        }
    }
    if (parts[2] < 0 || parts[3] < 0) {
        error = ": a frame's width and height must not be negative";
        return false;
    }
    out = gfx::Rect(parts[0], parts[1], parts[2], parts[3]);
    return true;
}

// The result is -1 for a character that is no hex digit; parseScriptColor tests for that before it
// calculates with digits.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The built-in label: "text", "color", "fontSize", "fontFamily", "fontWeight", "numberOfLines",
// "textAlign".
class TextView : public ui::Label {
public:
    void setTextProp(std::optional<std::string> t) {
        text = t.value_or("");
        setText(text);
    }
    // Null gives black, while a value that is neither null nor a readable colour leaves the
    // current colour in place.
    void setColorProp(const core::Value& v) {
        if (auto c = parseScriptColor(v))
            setTextColor(toColor(*c));
        else if (v.isNull())
            setTextColor(gfx::Color::black());
    }
    // Zero, negative and non-finite sizes fall back to 17, the size the field starts with.
    void setFontSize(double size) {
        fontSize = size > 0 && std::isfinite(size) ? size : 17;
        applyFont();
    }
    void setFontFamily(std::optional<std::string> family) {
        fontFamily = std::move(family);
        applyFont();
    }
    void setFontWeight(std::int64_t weight) {
        fontWeight = weight;
        applyFont();
    }
    // Gives back the number as it was set, not the step it was mapped to: 420 stays 420 although
    // the font uses Regular.
    std::int64_t weight() const { return fontWeight; }
    // Counts outside 0 to 10000 become 0, and the bound also keeps the narrowing from 64 bits to
    // int exact.
    void setLines(std::int64_t n) { setNumberOfLines(n < 0 || n > 10000 ? 0 : static_cast<int>(n)); }
    std::int64_t lines() const { return numberOfLines(); }
    // Matching is case-sensitive; null and other words, such as "justify", give natural alignment.
    void setAlign(std::optional<std::string> a) {
        std::string s = a.value_or("");
        setTextAlignment(s == "center"  ? gfx::TextAlignment::Center
                         : s == "right" ? gfx::TextAlignment::Right
                         : s == "left"  ? gfx::TextAlignment::Left
                                        : gfx::TextAlignment::Natural);
    }

private:
    void applyFont() {
        // The cut-offs lie halfway between the hundreds, so a weight goes to its nearest step: 400
        // falls within 350 to 449 and gives Regular, 700 gives Bold, and anything below 150 gives
        // UltraLight.
        gfx::FontWeight w = fontWeight >= 850   ? gfx::FontWeight::Black
                            : fontWeight >= 750 ? gfx::FontWeight::Heavy
                            : fontWeight >= 650 ? gfx::FontWeight::Bold
                            : fontWeight >= 550 ? gfx::FontWeight::Semibold
                            : fontWeight >= 450 ? gfx::FontWeight::Medium
                            : fontWeight >= 350 ? gfx::FontWeight::Regular
                            : fontWeight >= 250 ? gfx::FontWeight::Light
                            : fontWeight >= 150 ? gfx::FontWeight::Thin
                                                : gfx::FontWeight::UltraLight;
        std::optional<gfx::Font> named;
        // A named font is looked up by family and size alone, so the weight counts only for the
        // system font, which is also used when the family is unset, empty or not found.
        if (fontFamily && !fontFamily->empty()) named = gfx::Font::named(*fontFamily, fontSize);
        setFont(named ? *named : gfx::Font::system(fontSize, w));
    }

    std::string text;
    // Size, family and weight are kept because the setters arrive one at a time, while applyFont
    // needs all three to build a font.
    double fontSize = 17;
    std::optional<std::string> fontFamily;
    std::int64_t fontWeight = 400;
};

class PlainViewManager : public ViewManager {
public:
    std::shared_ptr<ui::View> view() override { return ui::View::make(); }
    // Declares nothing, since a plain view has no props beyond the shared ones.
    static void describe(ViewManagerSpec<PlainViewManager, ui::View>&) {}
};

class TextViewManager : public ViewManager {
public:
    std::shared_ptr<ui::View> view() override { return std::make_shared<TextView>(); }
    // The text colour takes the colour forms of "backgroundColor"; null gives black.
    void setColor(const core::Value& json, TextView& view, const TextView&) { view.setColorProp(json); }
    static void describe(ViewManagerSpec<TextViewManager, TextView>& spec) {
        spec.prop<prop::String>("text", &TextView::setTextProp)
            .customProp<prop::String>("color", &TextViewManager::setColor)
            .prop<prop::Double>("fontSize", &TextView::setFontSize)
            .prop<prop::String>("fontFamily", &TextView::setFontFamily)
            .prop<prop::Integer>("fontWeight", &TextView::setFontWeight, &TextView::weight)
            .prop<prop::Integer>("numberOfLines", &TextView::setLines, &TextView::lines)
            .prop<prop::String>("textAlign", &TextView::setAlign);
    }
};

} // namespace

std::optional<ParsedColor> parseScriptColor(const core::Value& value) {
    if (auto d = value.asNumber()) {
        // The range check has to precede the cast, because converting an out-of-range double to a
        // 32-bit integer is undefined. A fraction is cut off.
        if (!std::isfinite(*d) || *d < 0 || *d > 4294967295.0) return std::nullopt;
        auto argb = static_cast<std::uint32_t>(*d);
        // Alpha sits in the top byte: 0x80FF0000 gives red 1 and alpha 128/255, about 0.5. A
        // number without that byte, such as 0xFF0000, is therefore fully transparent red.
        return ParsedColor{((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                           ((argb >> 24) & 0xFF) / 255.0};
    }
    const std::string* s = value.asString();
    if (!s || s->empty() || (*s)[0] != '#') return std::nullopt;
    std::string hex = s->substr(1);
    for (char c : hex)
        if (hexDigit(c) < 0) return std::nullopt;
    // Reads two digits starting at `i`, so "80" gives 128/255. It relies on the digit check above
    // and on the length checks below, which keep `i + 1` inside the text.
    auto byte = [&](std::size_t i) { return (hexDigit(hex[i]) * 16 + hexDigit(hex[i + 1])) / 255.0; };
    // Dividing one digit by 15 equals doubling it: 8/15 is the same as 0x88/255.
    if (hex.size() == 3)
        return ParsedColor{hexDigit(hex[0]) / 15.0, hexDigit(hex[1]) / 15.0, hexDigit(hex[2]) / 15.0, 1};
    if (hex.size() == 6) return ParsedColor{byte(0), byte(2), byte(4), 1};
    if (hex.size() == 8) return ParsedColor{byte(0), byte(2), byte(4), byte(6)};
    return std::nullopt;
}

std::optional<bool> applyBaseViewProp(ui::View& view, const std::string& key, const core::Value& value,
                                      std::string& error) {
    auto colorOf = [&](gfx::Color& out) {
        if (value.isNull()) {
            out = gfx::Color::clear();
            return true;
        }
        auto c = parseScriptColor(value);
        if (!c) {
            error = ": expected a colour (\"#RRGGBB\", \"#RRGGBBAA\" or a number 0xAARRGGBB)";
            return false;
        }
        out = toColor(*c);
        return true;
    };
    auto number = [&](double& out) {
        return value.isNull() ? (out = 0, true) : finiteNumber(value, out, error);
    };
    auto flag = [&](bool& out) {
        // The comma operator assigns first and then returns true, meaning that the conversion
        // worked; the value of the flag itself is in `out`.
        if (value.isNull()) return out = false, true;
        if (auto b = value.asBool()) return out = *b, true;
        error = ": expected boolean, got " + std::string(core::Value::typeName(value.type()));
        return false;
    };
    if (key == "frame") {
        gfx::Rect r;
        if (!readFrame(value, r, error)) return false;
        view.setFrame(r);
        return true;
    }
    if (key == "backgroundColor") {
        gfx::Color c;
        if (!colorOf(c)) return false;
        view.setBackgroundColor(c);
        return true;
    }
    if (key == "borderColor") {
        gfx::Color c;
        if (!colorOf(c)) return false;
        view.layer()->setBorderColor(c);
        return true;
    }
    // Handled apart from the other numbers because null has to mean opaque here, where the
    // `number` helper would give 0. Values outside the range are clamped and not refused, so 1.5
    // becomes 1.
    if (key == "alpha") {
        double a = 1;
        if (value.isNull())
            a = 1;
        else if (!finiteNumber(value, a, error))
            return false;
        view.setAlpha(std::clamp(a, 0.0, 1.0));
        return true;
    }
    if (key == "cornerRadius" || key == "borderWidth") {
        double d = 0;
        if (!number(d)) return false;
        // Negative values are raised to 0 without an error.
        d = std::max(d, 0.0);
        if (key == "cornerRadius")
            view.layer()->setCornerRadius(d);
        else
            view.layer()->setBorderWidth(d);
        return true;
    }
    if (key == "hidden" || key == "clipsToBounds") {
        bool b = false;
        if (!flag(b)) return false;
        if (key == "hidden")
            view.setHidden(b);
        else
            view.setClipsToBounds(b);
        return true;
    }
    // Reached only when no key matched, so the caller can tell an unknown prop from a bad value,
    // which answers false.
    return std::nullopt;
}

void registerBuiltinViewManagers() {
    static std::once_flag once;
    // Later calls do nothing, and a call made while another thread is registering waits for it to
    // finish. Each spec is described before build(), which uses it up.
    std::call_once(once, [] {
        ViewManagerSpec<PlainViewManager, ui::View> plain("View");
        PlainViewManager::describe(plain);
        ViewManagerRegistry::shared().add(std::move(plain).build());
        ViewManagerSpec<TextViewManager, TextView> text("Text");
        TextViewManager::describe(text);
        ViewManagerRegistry::shared().add(std::move(text).build());
    });
}

} // namespace vorn::script

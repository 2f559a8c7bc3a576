#pragma once

#include <optional>
#include <string>

namespace vorn::gfx {

// The weights of the system font, lightest to heaviest (100 to 900 on the usual scale).
enum class FontWeight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };

// The symbolic traits of a font's descriptor.
struct FontTraits {
    bool italic = false;
    bool bold = false;
    bool operator==(const FontTraits&) const = default;
};

// A font face at a size: a family, a weight and a slant, resolved through fontconfig and drawn
// with Pango. A value; cheap to copy. Main thread only, like all text work.
class Font {
public:
    // The font of that PostScript name, full name or family (the application package's fonts are
    // registered at start, see registerFontsIn); none when no installed face carries the name or the
    // size is not a positive finite number.
    static std::optional<Font> named(const std::string& name, double size);
    // The system font (a sans family with all nine weights) at the size and weight. A size that is
    // not a positive finite number becomes 12.
    static Font system(double size, FontWeight weight = FontWeight::Regular);
    static Font boldSystem(double size) { return system(size, FontWeight::Bold); }

    // The name the font was asked for by, or the system font's name for its weight.
    const std::string& name() const { return fontName; }
    const std::string& family() const { return familyName; }
    double pointSize() const { return size; }
    // On the usual scale: 400 regular, 500 medium, 700 bold.
    int numericWeight() const { return weightValue; }
    FontWeight weight() const;
    bool isItalic() const { return italic; }
    FontTraits traits() const { return {italic, weightValue >= 700}; }

    // The same face with these traits added to its own; none when no face with them can be made.
    std::optional<Font> withTraits(FontTraits add) const;
    // The italic form at the same size; the font itself when there is none.
    Font withItalic() const;
    Font withSize(double pointSize) const;

    // Metrics of the resolved face, in points.
    double ascender() const;
    double descender() const; // positive: the depth below the baseline
    double lineHeight() const;

    static int numericWeight(FontWeight w);

    bool operator==(const Font&) const = default;

private:
    std::string fontName;
    std::string familyName;
    double size = 12;
    int weightValue = 400;
    bool italic = false;
};

// The family of the system font: Inter, with DejaVu Sans for the characters it lacks (and in its
// place where it is not installed).
const std::string& systemFontFamily();

// Registers every font file in the folder (and its subfolders) with fontconfig for this process, so
// that Font::named finds them. Called by the host at start with the application package's "fonts"
// folder. Answers whether the folder could be added.
bool registerFontsIn(const std::string& directory);

} // namespace vorn::gfx

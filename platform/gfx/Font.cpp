/*
 * Finds installed fonts by name through fontconfig and turns Font values into Pango descriptions
 * and metrics. A lookup goes through a cache of resolved names, and the resulting Font keeps just
 * names, size, weight and slant; Pango objects are built from these when metrics are asked for.
 * The name cache and one Pango context are shared by the whole process, and registering a font
 * directory drops both so that later calls see the new fonts.
 */
#include "platform/gfx/Font.h"

#include "platform/gfx/PangoSupport.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace vorn::gfx {

namespace {

// What is kept of a face found by fontconfig. The weight is on the OpenType scale, where 400 is
// regular, not on fontconfig's own.
struct Face {
    std::string family;
    int weight = 400;
    bool italic = false;
};

// Names resolved so far (none for names no face carries); cleared when fonts are registered.
std::map<std::string, std::optional<Face>>& faceCache() {
    static std::map<std::string, std::optional<Face>> cache;
    return cache;
}

// Created on first use by pango::context and released by fontsChanged, so it is null in between.
PangoContext* sharedContext = nullptr;

constexpr const char* preferredFamily = "Inter";
constexpr const char* fallbackFamily = "DejaVu Sans";

// Lists the faces whose given property matches the name and picks the one nearest to upright
// regular. Returns none when nothing matches.
std::optional<Face> findFace(const std::string& name, const char* object) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    std::optional<Face> face;
    if (set) {
        // For a family prefer the upright regular face.
        int best = -1;
        double bestScore = 1e9;
        for (int i = 0; i < set->nfont; ++i) {
            // These presets stay in place when the pattern has no such value, so a face without
            // weight or slant counts as upright regular.
            int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
            // Slant outweighs weight: an upright bold face scores 300 and beats a regular italic
            // at 1000.
            const double score = std::fabs(FcWeightToOpenTypeDouble(weight) - 400) + (slant ? 1000 : 0);
            if (score < bestScore) bestScore = score, best = i;
        }
        FcChar8* family = nullptr;
        if (best >= 0 && FcPatternGetString(set->fonts[best], FC_FAMILY, 0, &family) == FcResultMatch) {
            int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(set->fonts[best], FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(set->fonts[best], FC_SLANT, 0, &slant);
            // Copies the family name, which belongs to the font set destroyed below.
            face = Face{reinterpret_cast<const char*>(family),
                        static_cast<int>(std::lround(FcWeightToOpenTypeDouble(weight))),
                        slant != FC_SLANT_ROMAN};
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return face;
}

// Tries the most specific kind of name first, so a name that denotes one face is not taken for a
// family. Misses are cached too, which spares three searches when an unknown name is asked for
// again.
std::optional<Face> resolve(const std::string& name) {
    auto& cache = faceCache();
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    std::optional<Face> face;
    if (!name.empty()) {
        FcInit();
        face = findFace(name, FC_POSTSCRIPT_NAME);
        if (!face) face = findFace(name, FC_FULLNAME);
        if (!face) face = findFace(name, FC_FAMILY);
    }
    cache.emplace(name, face);
    return face;
}

// NaN, infinite, zero and negative sizes become 12, and large ones are capped at 10000.
double saneSize(double s) {
    return (std::isfinite(s) && s > 0) ? std::min(s, 10000.0) : 12.0;
}

const char* weightName(FontWeight w) {
    switch (w) {
    case FontWeight::UltraLight:
        return "UltraLight";
    case FontWeight::Thin:
        return "Thin";
    case FontWeight::Light:
        return "Light";
    case FontWeight::Regular:
        return "Regular";
    case FontWeight::Medium:
        return "Medium";
    case FontWeight::Semibold:
        return "Semibold";
    case FontWeight::Bold:
        return "Bold";
    case FontWeight::Heavy:
        return "Heavy";
    case FontWeight::Black:
        return "Black";
    }
    return "Regular";
}

// The caller must unref the result. Metrics are fetched anew on each call, so they follow a change
// of the shared context.
PangoFontMetrics* metricsOf(const Font& f) {
    PangoFontDescription* desc = pango::describe(f);
    PangoFontMetrics* m = pango_context_get_metrics(pango::context(), desc, nullptr);
    pango_font_description_free(desc);
    return m;
}

} // namespace

namespace pango {

// The caller frees the description. For the system family the name is a list such as "Inter,DejaVu
// Sans", which Pango tries in order for each character.
PangoFontDescription* describe(const Font& font) {
    PangoFontDescription* d = pango_font_description_new();
    // The system family draws what it has; DejaVu Sans the characters it lacks.
    const std::string family =
        font.family() == systemFontFamily() ? font.family() + "," + fallbackFamily : font.family();
    pango_font_description_set_family(d, family.c_str());
    pango_font_description_set_weight(d, static_cast<PangoWeight>(font.numericWeight()));
    pango_font_description_set_style(d, font.isItalic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // An absolute size is not scaled by the screen resolution. Pango counts in 1/1024 units, so
    // size 12 is passed as 12288.
    pango_font_description_set_absolute_size(d, font.pointSize() * PANGO_SCALE);
    return d;
}

// The context stays owned here, so callers must not unref it. Hinting and position rounding are
// off, which keeps glyph advances fractional and lets text widths scale evenly with the size.
PangoContext* context() {
    if (!sharedContext) {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        sharedContext = pango_font_map_create_context(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        // Pango copies the options, so they can be destroyed right after.
        pango_cairo_context_set_font_options(sharedContext, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(sharedContext, FALSE);
    }
    return sharedContext;
}

void fontsChanged() {
    // Cached misses must go as well, since a name unknown before may now have a face.
    faceCache().clear();
    if (sharedContext) g_object_unref(sharedContext);
    sharedContext = nullptr;
    pango_cairo_font_map_set_default(nullptr); // a new map, which reads the new fontconfig setup
}

} // namespace pango

// Unlike system and withSize, refuses a bad size instead of replacing it, so saneSize only applies
// the upper cap here. The font keeps the name asked for next to the family actually found.
std::optional<Font> Font::named(const std::string& name, double size) {
    if (!(std::isfinite(size) && size > 0)) return std::nullopt;
    auto face = resolve(name);
    if (!face) return std::nullopt;
    Font f;
    f.fontName = name;
    f.familyName = face->family;
    f.size = saneSize(size);
    f.weightValue = face->weight;
    f.italic = face->italic;
    return f;
}

Font Font::system(double size, FontWeight weight) {
    Font f;
    f.fontName = std::string("System-") + weightName(weight);
    f.familyName = systemFontFamily();
    f.size = saneSize(size);
    f.weightValue = numericWeight(weight);
    return f;
}

// On this scale Thin (100) is lighter than UltraLight (200); weight() relies on the same order.
int Font::numericWeight(FontWeight w) {
    switch (w) {
    case FontWeight::UltraLight:
        return 200;
    case FontWeight::Thin:
        return 100;
    case FontWeight::Light:
        return 300;
    case FontWeight::Regular:
        return 400;
    case FontWeight::Medium:
        return 500;
    case FontWeight::Semibold:
        return 600;
    case FontWeight::Bold:
        return 700;
    case FontWeight::Heavy:
        return 800;
    case FontWeight::Black:
        return 900;
    }
    return 400;
}

// Maps any weight to the nearest named one, with limits halfway between: 549 is Medium, 550 is
// Semibold. The nine values from numericWeight map back to their own names.
FontWeight Font::weight() const {
    if (weightValue < 150) return FontWeight::Thin;
    if (weightValue < 250) return FontWeight::UltraLight;
    if (weightValue < 350) return FontWeight::Light;
    if (weightValue < 450) return FontWeight::Regular;
    if (weightValue < 550) return FontWeight::Medium;
    if (weightValue < 650) return FontWeight::Semibold;
    if (weightValue < 750) return FontWeight::Bold;
    if (weightValue < 850) return FontWeight::Heavy;
    return FontWeight::Black;
}

// Only adds traits and never takes one away. Bold raises the weight to at least 700: a 300 becomes
// 700, while an 800 stays.
std::optional<Font> Font::withTraits(FontTraits add) const {
    if (familyName.empty()) return std::nullopt;
    Font f = *this;
    // Faces without an italic of their own are slanted by fontconfig; bold takes the bold face.
    if (add.italic) f.italic = true;
    if (add.bold) f.weightValue = std::max(weightValue, 700);
    return f;
}

// Gives an unchanged copy when the font has no family.
Font Font::withItalic() const {
    return withTraits({true, false}).value_or(*this);
}

Font Font::withSize(double pointSize) const {
    Font f = *this;
    f.size = saneSize(pointSize);
    return f;
}

double Font::ascender() const {
    PangoFontMetrics* m = metricsOf(*this);
    const double v = pango_font_metrics_get_ascent(m) / double(PANGO_SCALE);
    pango_font_metrics_unref(m);
    return v;
}

// Pango measures descent downwards from the baseline, so text reaching below it gives a positive
// number.
double Font::descender() const {
    PangoFontMetrics* m = metricsOf(*this);
    const double v = pango_font_metrics_get_descent(m) / double(PANGO_SCALE);
    pango_font_metrics_unref(m);
    return v;
}

double Font::lineHeight() const {
    PangoFontMetrics* m = metricsOf(*this);
    double v = pango_font_metrics_get_height(m) / double(PANGO_SCALE);
    // Pango may report no line height for a font; ascent plus descent then stands in.
    if (v <= 0)
        v = (pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) / double(PANGO_SCALE);
    pango_font_metrics_unref(m);
    return v;
}

// Chosen once, on the first call, and kept for the life of the process; fonts registered after
// that do not change the choice.
const std::string& systemFontFamily() {
    // A sans family with all nine weights, so medium, semibold and heavy text look their weight;
    // DejaVu Sans (book and bold only) where it is not installed.
    static const std::string family = [] {
        const auto face = resolve(preferredFamily);
        // The family is compared as well because resolve also matches PostScript and full names,
        // which a face of another family could carry.
        return face && face->family == preferredFamily ? std::string(preferredFamily)
                                                       : std::string(fallbackFamily);
    }();
    return family;
}

bool registerFontsIn(const std::string& directory) {
    // Makes sure the current configuration is loaded before the directory is added to it.
    FcInit();
    const bool ok = FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(directory.c_str()));
    // On failure the caches stay, as the set of fonts has not changed.
    if (ok) pango::fontsChanged();
    return ok;
}

} // namespace vorn::gfx

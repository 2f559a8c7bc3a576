#pragma once

#include "platform/script/Record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

// The records the script hands to the stage interface: plain values filled by field name (keys are
// the field names exactly). Colour fields keep the colour text as sent; image fields keep URL text.

// One chip of the hero banner.
struct HeroChipRecord {
    std::string label;
    std::string bg = "#1F1F22";
    std::string fg = "#FFFFFF";
    std::optional<std::string> border;
    std::int64_t weight = 700;
    bool italic = true;

    static void describe(script::RecordReader& r, HeroChipRecord& c);
    bool operator==(const HeroChipRecord&) const = default;
};

// One entry of a hero credits column.
struct HeroPersonRecord {
    std::string name;
    std::optional<std::string> detail;
    std::optional<std::string> prefix;
    bool accentDetail = false;

    static void describe(script::RecordReader& r, HeroPersonRecord& p);
    bool operator==(const HeroPersonRecord&) const = default;
};

// One hero model, the argument of "setModel".
struct HeroModelRecord {
    std::string id;
    std::string kind = "title";
    std::optional<std::string> logo;
    std::string title;
    std::optional<std::string> episode;
    std::vector<HeroChipRecord> chips;
    std::vector<HeroChipRecord> genres;
    std::optional<std::string> overview;
    bool showCredits = false;
    std::string castHeading = "Cast";
    std::string crewHeading = "Crew";
    std::vector<HeroPersonRecord> cast;
    std::vector<HeroPersonRecord> crew;
    std::optional<std::string> airing;
    std::optional<std::string> libraryChip;
    std::optional<std::string> portrait;
    std::vector<std::string> personChips;

    static void describe(script::RecordReader& r, HeroModelRecord& m);
    bool operator==(const HeroModelRecord&) const = default;
};

// Colours of the hero banner.
struct HeroColorsRecord {
    std::string text = "#FFFFFF";
    std::string textSecondary = "#9E9E9E";
    std::string primary = "#FF7A1A";

    static void describe(script::RecordReader& r, HeroColorsRecord& c);
    bool operator==(const HeroColorsRecord&) const = default;
};

// Geometry of the stage, in points.
struct StageMetrics {
    double featuredH = 0;
    double posterW = 0;
    double backdropW = 0;
    double stripH = 0;
    double stripW = 0;
    double gap = 14;
    double rowGap = 18;
    double radius = 6;

    static void describe(script::RecordReader& r, StageMetrics& m);
    bool operator==(const StageMetrics&) const = default;
};

// Colours of the stage.
struct StageColors {
    std::string accent = "#FF7A1A";
    std::string primary = "#FF7A1A";
    std::string text = "#FFFFFF";
    std::string textSecondary = "#9E9E9E";

    static void describe(script::RecordReader& r, StageColors& c);
    bool operator==(const StageColors&) const = default;
};

// One chip of the detail panel.
struct StageChip {
    std::string label;
    std::string kind = "plain";

    static void describe(script::RecordReader& r, StageChip& c);
    bool operator==(const StageChip&) const = default;
};

// One poster of a row.
struct StageItem {
    std::string id;
    std::string name;
    std::optional<std::string> poster;
    std::optional<std::string> posterSmall;
    std::optional<std::string> backdrop;
    std::optional<std::string> overview;
    std::vector<StageChip> chips;
    double played = -1;
    bool hasTrailer = false;

    static void describe(script::RecordReader& r, StageItem& i);
    bool operator==(const StageItem&) const = default;
};

// One row of posters: `total` slots, of which the first `items.size()` have their item.
struct StageRow {
    std::string key;
    std::string label;
    std::int64_t index = 0;
    std::int64_t total = 0;
    std::vector<StageItem> items;

    static void describe(script::RecordReader& r, StageRow& row);
    bool operator==(const StageRow&) const = default;
};

// One credit of the detail panel.
struct StagePerson {
    std::string name;
    std::optional<std::string> role;

    static void describe(script::RecordReader& r, StagePerson& p);
    bool operator==(const StagePerson&) const = default;
};

// The credits of one item.
struct StageCredits {
    std::string id;
    std::vector<StagePerson> cast;
    std::vector<StagePerson> crew;

    static void describe(script::RecordReader& r, StageCredits& c);
    bool operator==(const StageCredits&) const = default;
};

// Headings of the detail panel's credits.
struct StageLabels {
    std::string cast = "Cast";
    std::string crew = "Crew";

    static void describe(script::RecordReader& r, StageLabels& l);
    bool operator==(const StageLabels&) const = default;
};

} // namespace vorn

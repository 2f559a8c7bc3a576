/*
 * Binds the members of the script's records to the keys they are read from. Each describe() passes
 * the reader a key together with a reference to the member it belongs to, and does no checking or
 * converting itself. The key is a plain string, so renaming a member does not rename its key. A
 * new member needs its own line here, whereas the defaulted operator== takes it in unasked.
 */
#include "VornStage/StageRecords.h"

namespace vorn {

using script::RecordReader;

void HeroChipRecord::describe(RecordReader& r, HeroChipRecord& c) {
    r.field("label", c.label);
    r.field("bg", c.bg);
    r.field("fg", c.fg);
    r.field("border", c.border);
    r.field("weight", c.weight);
    r.field("italic", c.italic);
}

void HeroPersonRecord::describe(RecordReader& r, HeroPersonRecord& p) {
    r.field("name", p.name);
    r.field("detail", p.detail);
    r.field("prefix", p.prefix);
    r.field("accentDetail", p.accentDetail);
}

// Chips and genres share one element type, as do cast and crew, and those elements have their own
// describe(); personChips holds bare strings.
void HeroModelRecord::describe(RecordReader& r, HeroModelRecord& m) {
    r.field("id", m.id);
    r.field("kind", m.kind);
    r.field("logo", m.logo);
    r.field("title", m.title);
    r.field("episode", m.episode);
    r.field("chips", m.chips);
    r.field("genres", m.genres);
    r.field("overview", m.overview);
    r.field("showCredits", m.showCredits);
    r.field("castHeading", m.castHeading);
    r.field("crewHeading", m.crewHeading);
    r.field("cast", m.cast);
    r.field("crew", m.crew);
    r.field("airing", m.airing);
    r.field("libraryChip", m.libraryChip);
    r.field("portrait", m.portrait);
    r.field("personChips", m.personChips);
}

void HeroColorsRecord::describe(RecordReader& r, HeroColorsRecord& c) {
    r.field("text", c.text);
    r.field("textSecondary", c.textSecondary);
    r.field("primary", c.primary);
}

// Geo::from() takes these values except radius, which StageState::layoutFixedParts() reads
// directly.
void StageMetrics::describe(RecordReader& r, StageMetrics& m) {
    r.field("featuredH", m.featuredH);
    r.field("posterW", m.posterW);
    r.field("backdropW", m.backdropW);
    r.field("stripH", m.stripH);
    r.field("stripW", m.stripW);
    r.field("gap", m.gap);
    r.field("rowGap", m.rowGap);
    r.field("radius", m.radius);
}

void StageColors::describe(RecordReader& r, StageColors& c) {
    r.field("accent", c.accent);
    r.field("primary", c.primary);
    r.field("text", c.text);
    r.field("textSecondary", c.textSecondary);
}

void StageChip::describe(RecordReader& r, StageChip& c) {
    r.field("label", c.label);
    r.field("kind", c.kind);
}

// The id becomes part of the key StageState::keyOf() builds, so it has to tell the items of one
// row apart.
void StageItem::describe(RecordReader& r, StageItem& i) {
    r.field("id", i.id);
    r.field("name", i.name);
    r.field("poster", i.poster);
    r.field("posterSmall", i.posterSmall);
    r.field("backdrop", i.backdrop);
    r.field("overview", i.overview);
    r.field("chips", i.chips);
    r.field("played", i.played);
    r.field("hasTrailer", i.hasTrailer);
}

// The total may exceed the number of items: with a total of 40 and 25 items, slots 25 to 39 exist
// but have no item yet.
void StageRow::describe(RecordReader& r, StageRow& row) {
    r.field("key", row.key);
    r.field("label", row.label);
    r.field("index", row.index);
    r.field("total", row.total);
    r.field("items", row.items);
}

void StagePerson::describe(RecordReader& r, StagePerson& p) {
    r.field("name", p.name);
    r.field("role", p.role);
}

void StageCredits::describe(RecordReader& r, StageCredits& c) {
    r.field("id", c.id);
    r.field("cast", c.cast);
    r.field("crew", c.crew);
}

// The same keys as in StageCredits, but here they carry heading texts, not lists of people.
void StageLabels::describe(RecordReader& r, StageLabels& l) {
    r.field("cast", l.cast);
    r.field("crew", l.crew);
}

} // namespace vorn

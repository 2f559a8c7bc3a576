/*
 * Turns script values into the stage's plain records and compares the result field by field,
 * without a view or a running script. recordFromValue gives an optional record that is empty on
 * failure, while convertValue fills a target passed by reference and puts the reason for a failure
 * into a string. The tests build objects in memory and tell three outcomes apart: a missing key
 * gives the field's default, null empties an optional field, and a value of the wrong type fails
 * the conversion up to the outermost list.
 */
#include "VornStage/StageRecords.h"

#include <gtest/gtest.h>

using namespace vorn;
using core::Array;
using core::Object;
using core::Value;
using script::recordFromValue;

namespace {

// The played value is passed as a Value, not as a number, so that a caller can hand in a wrong
// type, as the deep failure test does with the text "50".
Value item(const char* id, Value played = Value(50)) {
    return Value(Object{{"id", id}, {"name", id}, {"played", played}});
}

TEST(StageRecords, EmptyObjectsGiveTheDefaults) {
    Value empty{Object{}};
    // The expected records are filled by position: the five leading sizes default to 0, the last
    // three metrics to 14, 18 and 6. Reordering fields of one type in the struct would shift these
    // values without a compile error.
    EXPECT_EQ(recordFromValue<StageMetrics>(empty), (StageMetrics{0, 0, 0, 0, 0, 14, 18, 6}));
    auto stageItem = recordFromValue<StageItem>(empty);
    ASSERT_TRUE(stageItem);
    // The default is -1, so an item without the key stays distinct from one whose played value is
    // 0.
    EXPECT_EQ(stageItem->played, -1);
    EXPECT_FALSE(stageItem->poster);
    EXPECT_FALSE(stageItem->hasTrailer);
    EXPECT_EQ(recordFromValue<HeroChipRecord>(Value(Object{{"label", "4K"}})),
              (HeroChipRecord{"4K", "#1F1F22", "#FFFFFF", std::nullopt, 700, true}));
    auto model = recordFromValue<HeroModelRecord>(empty);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->kind, "title");
    EXPECT_EQ(model->castHeading, "Cast");
    EXPECT_EQ(model->crewHeading, "Crew");
    EXPECT_FALSE(model->showCredits);
    EXPECT_EQ(recordFromValue<HeroColorsRecord>(empty), (HeroColorsRecord{"#FFFFFF", "#9E9E9E", "#FF7A1A"}));
    EXPECT_EQ(recordFromValue<StageColors>(empty), (StageColors{"#FF7A1A", "#FF7A1A", "#FFFFFF", "#9E9E9E"}));
    EXPECT_EQ(recordFromValue<StageLabels>(empty), (StageLabels{"Cast", "Crew"}));
    EXPECT_EQ(recordFromValue<StageChip>(empty), (StageChip{"", "plain"}));
    EXPECT_EQ(recordFromValue<HeroPersonRecord>(empty),
              (HeroPersonRecord{"", std::nullopt, std::nullopt, false}));
    EXPECT_EQ(recordFromValue<StageRow>(empty), (StageRow{"", "", 0, 0, {}}));
    EXPECT_EQ(recordFromValue<StageCredits>(empty), (StageCredits{"", {}, {}}));
}

TEST(StageRecords, KeysMatchExactly) {
    // "FeaturedH" differs from the field's key by one capital, so its 270 is ignored and featuredH
    // keeps 0. The unknown key "x" is ignored as well, and neither fails the conversion.
    auto metrics =
        recordFromValue<StageMetrics>(Value(Object{{"FeaturedH", 270}, {"posterW", 180}, {"x", "y"}}));
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->featuredH, 0);
    EXPECT_EQ(metrics->posterW, 180);
}

TEST(StageRecords, NullIsNoneOnlyForOptionalFields) {
    // Null leaves episode without a value, but an empty text is a value: overview holds "" and is
    // not nullopt.
    auto model = recordFromValue<HeroModelRecord>(Value(Object{{"episode", nullptr}, {"overview", ""}}));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->episode, std::nullopt);
    EXPECT_EQ(model->overview, std::optional<std::string>(""));
    EXPECT_FALSE(recordFromValue<HeroModelRecord>(Value(Object{{"title", nullptr}})));
    EXPECT_FALSE(recordFromValue<StageRow>(Value(Object{{"items", nullptr}})));
}

TEST(StageRecords, FillsNestedListsInOrder) {
    // The second chip of the item is an empty object. It keeps its place in the list and takes the
    // defaults, an empty label and the kind "plain".
    Object chip{{"label", "HD"}, {"kind", "gold"}};
    Object full{{"id", "a"},
                {"name", "Alpha"},
                {"poster", "https://img/p.jpg"},
                {"posterSmall", nullptr},
                {"chips", Array{Value(chip), Value(Object{})}},
                {"played", 42.5},
                {"hasTrailer", true}};
    auto row = recordFromValue<StageRow>(Value(
        Object{{"key", "k"}, {"label", "Top"}, {"index", 3}, {"total", 12}, {"items", Array{Value(full)}}}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->index, 3);
    EXPECT_EQ(row->total, 12);
    ASSERT_EQ(row->items.size(), 1u);
    const StageItem& i = row->items[0];
    EXPECT_EQ(i.poster, std::optional<std::string>("https://img/p.jpg"));
    EXPECT_EQ(i.posterSmall, std::nullopt);
    EXPECT_EQ(i.chips, (std::vector<StageChip>{{"HD", "gold"}, {"", "plain"}}));
    EXPECT_EQ(i.played, 42.5);
    EXPECT_TRUE(i.hasTrailer);

    auto model = recordFromValue<HeroModelRecord>(Value(
        Object{{"genres", Array{Value(Object{{"label", "Drama"}, {"weight", 500}, {"italic", false}})}},
               {"crew", Array{Value(Object{{"name", "N"}, {"prefix", "Dir. "}, {"accentDetail", true}})}},
               {"personChips", Array{"Actor", "Writer"}}}));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->genres[0].weight, 500);
    EXPECT_FALSE(model->genres[0].italic);
    EXPECT_EQ(model->crew[0].prefix, std::optional<std::string>("Dir. "));
    EXPECT_TRUE(model->crew[0].accentDetail);
    EXPECT_EQ(model->personChips, (std::vector<std::string>{"Actor", "Writer"}));
}

TEST(StageRecords, AWrongTypeDeepInsideRowsFailsTheWholeList) {
    Array good{Value(Object{{"key", "a"}, {"items", Array{item("1"), item("2")}}})};
    Array bad = good;
    // Only the last item of the second row is wrong: its played is the text "50", which is not
    // converted to the number 50.
    bad.push_back(Value(Object{{"key", "b"}, {"items", Array{item("3"), item("4", Value("50"))}}}));
    std::vector<StageRow> rows;
    std::string why;
    EXPECT_TRUE(script::convertValue(Value(good), rows, why));
    EXPECT_FALSE(script::convertValue(Value(bad), rows, why));
    // The reason must name the field, since the failure is reported for the whole list and would
    // otherwise be hard to trace to one item.
    EXPECT_NE(why.find("played"), std::string::npos) << why;
    // A list where a record is expected, and a record element that is no object, fail as well.
    EXPECT_FALSE(recordFromValue<StageCredits>(Value(Object{{"cast", Object{}}})));
    EXPECT_FALSE(recordFromValue<StageCredits>(Value(Object{{"cast", Array{"name"}}})));
    EXPECT_FALSE(recordFromValue<HeroModelRecord>(Value(Object{{"personChips", Array{1}}})));
}

TEST(StageRecords, OptionalCredits) {
    // The target starts with a value, so the null below has to clear it; starting from nullopt
    // would pass even if null were ignored.
    std::optional<StageCredits> credits = StageCredits{};
    std::string why;
    ASSERT_TRUE(script::convertValue(Value(nullptr), credits, why));
    EXPECT_FALSE(credits);
    ASSERT_TRUE(script::convertValue(Value(Object{{"id", "x"}}), credits, why));
    ASSERT_TRUE(credits);
    EXPECT_TRUE(credits->cast.empty());
    EXPECT_TRUE(credits->crew.empty());
}

} // namespace

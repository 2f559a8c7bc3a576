/*
 * Fills C++ structs from script values and checks defaults, conversions and error messages. Each
 * struct has a static describe() that ties a key to a member, and the reader calls it again for
 * records nested in lists. A conversion that fails at any depth tested here leaves no record at
 * all, and the error text carries the path to the value.
 */
#include "platform/script/Record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vorn;
using core::Array;
using core::Object;
using core::Value;
using script::recordFromValue;
using script::RecordReader;

namespace {

struct Chip {
    std::string label;
    std::string kind = "plain";
    static void describe(RecordReader& r, Chip& c) {
        r.field("label", c.label);
        r.field("kind", c.kind);
    }
};

// The defaults are not the zero values of their types, so a field that was wrongly cleared differs
// from one left alone.
struct Item {
    std::string id;
    std::optional<std::string> poster;
    double played = -1;
    std::int64_t weight = 700;
    bool italic = true;
    std::vector<Chip> chips;
    std::vector<std::string> tags;
    static void describe(RecordReader& r, Item& i) {
        r.field("id", i.id);
        r.field("poster", i.poster);
        r.field("played", i.played);
        r.field("weight", i.weight);
        r.field("italic", i.italic);
        r.field("chips", i.chips);
        r.field("tags", i.tags);
    }
};

struct Row {
    std::string key;
    std::vector<Item> items;
    static void describe(RecordReader& r, Row& row) {
        r.field("key", row.key);
        r.field("items", row.items);
    }
};

} // namespace

TEST(Record, EmptyObjectGivesDefaultsAndUnknownOrMiscasedKeysAreIgnored) {
    // Keys match by exact case: "Played" does not set played, which stays at -1.
    auto item = recordFromValue<Item>(Value(Object{{"Played", 50}, {"extra", "x"}}));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->played, -1);
    EXPECT_EQ(item->weight, 700);
    EXPECT_TRUE(item->italic);
    EXPECT_FALSE(item->poster);
    EXPECT_TRUE(item->chips.empty());
}

TEST(Record, FillsFieldsListsAndNestedRecordsWhateverTheKeyOrder) {
    Object chip{{"label", "HD"}};
    auto item = recordFromValue<Item>(Value(Object{{"tags", Array{"x", "y"}},
                                                   {"weight", 500.9},
                                                   {"chips", Array{Value(chip)}},
                                                   {"extra", true},
                                                   {"poster", ""},
                                                   {"played", 42.5},
                                                   {"id", "a"}}));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, "a");
    EXPECT_EQ(item->played, 42.5);
    EXPECT_EQ(item->poster, std::optional<std::string>("")); // empty text is a value, not none
    // A fraction given for an integer field is cut off, not rounded: 500.9 gives 500.
    EXPECT_EQ(item->weight, 500);
    ASSERT_EQ(item->chips.size(), 1u);
    EXPECT_EQ(item->chips[0].label, "HD");
    EXPECT_EQ(item->chips[0].kind, "plain");
    EXPECT_EQ(item->tags, (std::vector<std::string>{"x", "y"}));
}

struct FailCase {
    const char* name;
    Value value;
};

TEST(Record, AnyValueThatCannotConvertFailsTheWholeRecord) {
    const double inf = std::numeric_limits<double>::infinity();
    // No text, number or boolean is converted into another kind: "50" is no number and 1 is no
    // boolean. An integer field also refuses NaN, infinity and 1e19, which is above the 64-bit
    // limit of about 9.22e18. One wrong element fails its whole list.
    const FailCase cases[] = {
        {"null for a plain text", Value(Object{{"id", nullptr}})},
        {"string for a number", Value(Object{{"played", "50"}})},
        {"number for a boolean", Value(Object{{"italic", 1}})},
        {"NaN integer", Value(Object{{"weight", std::nan("")}})},
        {"infinite integer", Value(Object{{"weight", inf}})},
        {"integer beyond 64 bits", Value(Object{{"weight", 1e19}})},
        {"object for a list", Value(Object{{"tags", Object{}}})},
        {"number inside a text list", Value(Object{{"tags", Array{"a", 1}}})},
        {"not an object at all", Value("item")},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(recordFromValue<Item>(c.value)) << c.name;
}

TEST(Record, AFailingElementDeepInsideFailsItsRowAndSaysWhere) {
    Object good{{"id", "1"}};
    // The label is a number, and the item sits second in the list, so the path reads items[1],
    // then chips[0], then label.
    Object bad{{"id", "2"}, {"chips", Array{Value(Object{{"label", 5}})}}};
    std::string error;
    auto rows =
        script::recordFromValue<Row>(Value(Object{{"items", Array{Value(good), Value(bad)}}}), &error);
    // The first item was good, yet no row is returned. The missing "key" is not what failed, since
    // absent keys keep their defaults.
    EXPECT_FALSE(rows);
    EXPECT_EQ(error, "items[1].chips[0].label: expected string, got number");
}

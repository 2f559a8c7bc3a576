/*
 * Checks the dictionary and JSON sides of the value type: key order, absent against null, what is
 * written and read back, and which texts are refused.
 */
#include "platform/core/Value.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorn::core;

TEST(Value, DictionaryKeepsInsertionOrderAndTellsAbsentFromNull) {
    Object o{{"b", 1}, {"a", nullptr}, {"c", "x"}};
    o.set("b", 2); // replaced in place
    std::vector<std::string> keys;
    for (const auto& [k, v] : o)
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
    Value v(o);
    ASSERT_NE(v.get("a"), nullptr);
    EXPECT_TRUE(v.get("a")->isNull());
    EXPECT_EQ(v.get("missing"), nullptr);
    // The number comes through an optional, so a member of another type, such as the text under
    // "c" below, gives none instead of a converted value.
    EXPECT_EQ(*v.get("b")->asNumber(), 2);
    EXPECT_FALSE(v.get("c")->asNumber());
}

TEST(Value, JsonRoundTrip) {
    const char* text = R"({"a":[1,2.5,-3],"s":"q\"\\\n\u00e9","t":true,"n":null,"o":{}})";
    auto v = Value::fromJson(text);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v->get("s")->asString(), "q\"\\\n\xC3\xA9");
    EXPECT_EQ(Value::fromJson(v->toJson()), v);
    EXPECT_EQ(Value(Object{{"x", 0.1}, {"y", 1e20}}).toJson(), R"({"x":0.1,"y":1e+20})");
    // JSON has no spelling for NaN, so it is written as null.
    EXPECT_EQ(Value(std::nan("")).toJson(), "null");
}

TEST(Value, JsonRejectsBrokenText) {
    for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "01x", "\"\\x\"", "nul", "[1] 2"})
        EXPECT_FALSE(Value::fromJson(bad)) << bad;
    std::string deep(100000, '[');
    EXPECT_FALSE(Value::fromJson(deep)); // refused, no stack overflow
    EXPECT_TRUE(Value::fromJson("{}")->isObject());
}

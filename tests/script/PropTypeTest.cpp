/*
 * Checks how loosely typed script values become the C++ types of view properties and function
 * arguments. A failed conversion gives an empty optional, which is kept apart from a null that
 * converts to the type's empty value. The last test converts whole argument lists and checks that
 * errors name the place where they arose.
 */
#include "platform/script/PropType.h"
#include "platform/script/Convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vorn;
using script::prop::as;

TEST(PropType, NullGivesTheTypesEmptyValue) {
    core::Value null;
    EXPECT_EQ(as<script::prop::Boolean>(null), false);
    EXPECT_EQ(as<script::prop::Integer>(null), 0);
    EXPECT_EQ(as<script::prop::Double>(null), 0.0);
    // Two layers of optional: the outer one says the conversion worked, the inner one that the
    // text is null.
    auto text = as<script::prop::String>(null);
    ASSERT_TRUE(text);
    EXPECT_FALSE(*text);
    EXPECT_TRUE(as<script::prop::Dictionary>(null)->isNull());
}

TEST(PropType, WrongTypesFail) {
    EXPECT_FALSE(as<script::prop::Dictionary>(core::Value(core::Array{})));
    EXPECT_FALSE(as<script::prop::Array>(core::Value(core::Object{})));
    EXPECT_FALSE(as<script::prop::String>(core::Value(3)));
    EXPECT_FALSE(as<script::prop::Boolean>(core::Value("yes")));
    EXPECT_FALSE(as<script::prop::Double>(core::Value("1")));
}

TEST(PropType, NumbersStayInRange) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(as<script::prop::Integer>(core::Value(inf)));
    EXPECT_FALSE(as<script::prop::Integer>(core::Value(std::nan(""))));
    // A finite number, but far beyond what 64 bits hold.
    EXPECT_FALSE(as<script::prop::Integer>(core::Value(1e300)));
    // Fractions are cut towards zero, so this is not rounded down to -8.
    EXPECT_EQ(as<script::prop::Integer>(core::Value(-7.9)), -7);
    // Too large for a float, a finite number is held at the largest finite float, while an
    // infinity stays infinite.
    EXPECT_EQ(as<script::prop::Float>(core::Value(1e300)), std::numeric_limits<float>::max());
    EXPECT_TRUE(std::isinf(*as<script::prop::Float>(core::Value(inf))));
    EXPECT_EQ(as<script::prop::Boolean>(core::Value(2)), true);
    // NaN counts as false, as it does in JavaScript, although it is not equal to zero.
    EXPECT_EQ(as<script::prop::Boolean>(core::Value(std::nan(""))), false);
}

TEST(Convert, ArgumentsNameWhereTheyFail) {
    std::tuple<double, std::optional<std::string>, std::optional<std::map<std::string, std::int64_t>>> params;
    std::string error;
    // Missing trailing arguments are treated as null, which the two optional parameters accept.
    EXPECT_TRUE(script::argumentsFromScript(core::Array{1.5}, params, error)) << error;
    EXPECT_EQ(std::get<0>(params), 1.5);
    EXPECT_FALSE(std::get<1>(params));

    EXPECT_FALSE(script::argumentsFromScript(core::Array{1, "a", core::Object{{"k", "v"}}}, params, error));
    // Arguments count from 0, so the third one is "argument 2", followed by the key inside it.
    EXPECT_EQ(script::conversionMessage(error), "argument 2.k: expected integer, got string");
    // Four values for three parameters: surplus arguments are an error and are not ignored.
    EXPECT_FALSE(script::argumentsFromScript(core::Array{1, "a", core::Object{}, 4}, params, error));
    EXPECT_FALSE(script::argumentsFromScript(core::Array{}, params, error)); // a number must not be null
}

/*
 * Checks how command-line words become launch settings: a full set of options, the defaults for an
 * empty command line, and values that must be refused with an error text.
 */
#include "platform/script/Application.h"

#include <gtest/gtest.h>

using vorn::script::LaunchArguments;

TEST(LaunchArguments, ReadsTheCommandLine) {
    std::string error;
    auto a = LaunchArguments::parse({"--package", "pkg", "--size", "800x600", "--scale", "2", "--headless",
                                     "--seconds", "1.5", "--snapshot", "s.png", "--dump-views", "v.json"},
                                    error);
    ASSERT_TRUE(a) << error;
    EXPECT_EQ(a->package, "pkg");
    EXPECT_EQ(a->width, 800);
    EXPECT_EQ(a->height, 600);
    EXPECT_EQ(a->scale, 2);
    EXPECT_TRUE(a->headless);
    EXPECT_EQ(a->seconds, 1.5);
    EXPECT_EQ(a->snapshot, "s.png");
    EXPECT_EQ(a->dumpViews, "v.json");

    // No arguments at all is a valid command line: the package falls back to "app" and the run
    // time stays unset.
    auto defaults = LaunchArguments::parse({}, error);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->package, "app");
    EXPECT_FALSE(defaults->seconds);
    EXPECT_FALSE(defaults->headless);
}

TEST(LaunchArguments, RefusesBadValues) {
    // Sizes need two finite, positive and reasonable numbers around an "x", so "0x600" and "1e9x2"
    // both fail. Numbers must be used up whole, which rules out "1s". An option without its value
    // and an unknown option fail as well.
    const std::vector<std::vector<std::string>> bad = {
        {"--size", "800"}, {"--size", "0x600"}, {"--size", "nanx600"}, {"--size", "1e9x2"},
        {"--scale", "0"},  {"--scale", "inf"},  {"--seconds", "-1"},   {"--seconds", "1s"},
        {"--snapshot"},    {"--package", ""},   {"--fullscreen"},
    };
    for (const auto& args : bad) {
        // A fresh string each round, so an earlier message cannot hide a refusal that reports
        // nothing.
        std::string error;
        EXPECT_FALSE(LaunchArguments::parse(args, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

/*
 * Parses argument lists into launch settings and checks the values, the defaults and the refusals.
 * A refused list gives an empty result and a message in the error string.
 */
#include "platform/script/Application.h"

#include <gtest/gtest.h>

using vorn::script::LaunchArguments;

TEST(LaunchArguments, ReadsTheCommandLine) {
    std::string error;
    auto a =
        LaunchArguments::parse({"--package", "pkg", "--size", "800x600", "--scale", "2", "--headless",
                                "--seconds", "1.5", "--snapshot", "s.png", "--dump-views", "v.json", "--open",
                                "vornmedia://title/7", "--activity", "https://vorn.example/t?id=7"},
                               error);
    ASSERT_TRUE(a) << error;
    EXPECT_EQ(a->package, "pkg");
    EXPECT_EQ(a->size, (vorn::gfx::Size{800, 600}));
    EXPECT_EQ(a->scale, 2);
    EXPECT_TRUE(a->headless);
    EXPECT_EQ(a->seconds, 1.5);
    EXPECT_EQ(a->snapshot, "s.png");
    EXPECT_EQ(a->dumpViews, "v.json");
    EXPECT_EQ(a->openUrl->absoluteString(), "vornmedia://title/7");
    EXPECT_EQ(a->activityUrl->absoluteString(), "https://vorn.example/t?id=7");

    auto defaults = LaunchArguments::parse({}, error);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->package, "app");
    // Settings left out stay empty instead of getting a made-up value, so a caller can tell "not
    // given" from a given one.
    EXPECT_FALSE(defaults->seconds);
    EXPECT_FALSE(defaults->headless);
    EXPECT_FALSE(defaults->size); // the display's, or 1280x720 without one
    EXPECT_FALSE(defaults->scale);
    EXPECT_FALSE(defaults->openUrl);
    EXPECT_FALSE(defaults->activityUrl);
}

TEST(LaunchArguments, RefusesBadValues) {
    // Numbers must be finite, in range and used up to their last character, so "1s" fails. An
    // option at the end of the list without its value fails, as does an unknown one. --open needs
    // a URL with a scheme, while --activity takes neither a custom scheme, nor a file URL, nor an
    // https URL without a host.
    const std::vector<std::vector<std::string>> bad = {
        {"--size", "800"},
        {"--size", "0x600"},
        {"--size", "nanx600"},
        {"--size", "1e9x2"},
        {"--scale", "0"},
        {"--scale", "inf"},
        {"--seconds", "-1"},
        {"--seconds", "1s"},
        {"--snapshot"},
        {"--package", ""},
        {"--fullscreen"},
        {"--open", "no scheme"},
        {"--open", "/a/path"},
        {"--open"},
        {"--activity", "vornmedia://title/7"},
        {"--activity", "https://"},
        {"--activity", "file:///etc/passwd"},
    };
    for (const auto& args : bad) {
        // New for each row, so a message left by an earlier row cannot satisfy the check below.
        std::string error;
        EXPECT_FALSE(LaunchArguments::parse(args, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

/*
 * Checks how a list of option strings is sorted into media options, request headers and integer
 * player settings, and how a URL becomes the location that libVLC opens. The local helper parses
 * the URL and passes both on, so each case needs just text. The tables hold one option per row,
 * which lets a row prove both where its option went and that it left nothing among the media
 * options.
 */
#include "platform/media/VlcMediaOptions.h"

#include "platform/core/Bundle.h"

#include <gtest/gtest.h>

namespace vorn::media {
namespace {

VlcMediaOptions translate(const std::string& url, const std::vector<std::string>& options) {
    // The parse result is dereferenced unchecked, so the URL text must be one that parses.
    return VlcMediaOptions::translate(*core::Url::parse(url), options);
}

TEST(VlcMediaOptions, SortsOptionsIntoMediaOptionsHeadersAndPlayerSettingsKeepingTheirOrder) {
    auto out = translate("https://cdn.example/a.mkv",
                         {"--http-user-agent=Vorn \"1\"", "--http-add-header=X-Token: a'b\\c",
                          "--http-referrer=https://vorn.example/", "--network-caching=1500",
                          ":sub-text-scale=300", "--sub-margin=30", ":freetype-background-color=0",
                          ":freetype-background-opacity=128", ":avcodec-hw=none", ""});
    EXPECT_EQ(out.location, "https://cdn.example/a.mkv");
    // A leading "--" comes out as ":", an option that already has ":" stays as it is, and the
    // empty string adds nothing.
    EXPECT_EQ(out.options, (std::vector<std::string>{":network-caching=1500", ":avcodec-hw=none"}));
    EXPECT_EQ(out.headers, (RequestHeaders{{"User-Agent", "Vorn \"1\""},
                                           {"X-Token", "a'b\\c"},
                                           {"Referer", "https://vorn.example/"}}));
    EXPECT_EQ(out.playerSettings,
              (std::vector<VlcMediaOptions::PlayerSetting>{{"sub-text-scale", 300},
                                                           {"sub-margin", 30},
                                                           {"freetype-background-color", 0},
                                                           {"freetype-background-opacity", 128}}));
}

TEST(VlcMediaOptions, HeadersCannotAddHeadersOfTheirOwn) {
    struct Case {
        std::string option;
        RequestHeaders headers;
    };
    // CR and LF each turn into one space, so "one\r\nX-Evil: two" stays a single value with two
    // spaces in it. In the third row the break falls before the first colon, inside the name, and
    // the header is dropped. An empty value is kept, an empty name is not.
    const Case cases[] = {
        {"--http-add-header=X-A: one\r\nX-Evil: two", {{"X-A", "one  X-Evil: two"}}},
        {"--http-user-agent=Vorn\r\nX-Evil: two", {{"User-Agent", "Vorn  X-Evil: two"}}},
        {"--http-add-header=X-A\r\nX-Evil: two", {}},
        {"--http-add-header=Bad Name: x", {}},
        {"--http-add-header=: x", {}},
        {"--http-add-header=no colon", {}},
        {"--http-add-header=X-Empty:", {{"X-Empty", ""}}},
    };
    for (const auto& c : cases) {
        auto out = translate("http://cdn.example/a.mkv", {c.option});
        EXPECT_EQ(out.headers, c.headers) << c.option;
        EXPECT_TRUE(out.options.empty()) << c.option;
    }
}

TEST(VlcMediaOptions, PlayerSettingsAreHeldToTheRangesLibVlcAllows) {
    struct Case {
        std::string option;
        std::optional<std::int64_t> value;
    };
    // A whole number outside the range moves to the nearest limit: 100000 becomes 500 and -1
    // becomes 0. 99999999999 still fits 64 bits and is clamped to 10000, while the twenty-digit
    // number does not fit and gives no setting, like the fractions, exponents and empty text.
    const Case cases[] = {
        {":sub-text-scale=100000", 500},           {":sub-text-scale=0", 10},
        {":sub-text-scale=-2147483648", 10},       {":sub-margin=99999999999", 10000},
        {":freetype-background-opacity=999", 255}, {":freetype-background-opacity=-1", 0},
        {":sub-margin=12.5", std::nullopt},        {":sub-margin=", std::nullopt},
        {":sub-margin=1e9", std::nullopt},         {":sub-margin=99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        auto out = translate("file:///a.mkv", {c.option});
        if (c.value) {
            ASSERT_EQ(out.playerSettings.size(), 1u) << c.option;
            EXPECT_EQ(out.playerSettings[0].value, *c.value) << c.option;
        } else {
            EXPECT_TRUE(out.playerSettings.empty()) << c.option;
        }
        EXPECT_TRUE(out.options.empty()) << c.option;
    }
}

TEST(VlcMediaOptions, PathsBecomeFileLocationsInThePackage) {
    // The main bundle is shared by the whole process, so the test sets it back to none at its end.
    // The space in its path is encoded as %20, while the %20 already in the URL is not encoded
    // twice.
    core::Bundle::setMain(std::make_shared<core::Bundle>("/opt/vorn app"));
    EXPECT_EQ(VlcMediaOptions::locationOf(*core::Url::parse("media/a%20b.mkv")),
              "file:///opt/vorn%20app/media/a%20b.mkv");
    EXPECT_EQ(VlcMediaOptions::locationOf(*core::Url::parse("/srv/a.mkv")), "file:///srv/a.mkv");
    EXPECT_EQ(VlcMediaOptions::locationOf(*core::Url::parse("file:///srv/a.mkv")), "file:///srv/a.mkv");
    EXPECT_EQ(translate("media/a.mkv", {}).location, "file:///opt/vorn%20app/media/a.mkv");
    core::Bundle::setMain(nullptr);
}

} // namespace
} // namespace vorn::media

/*
 * Checks how a media URL and its list of options become the location and option strings handed to
 * libVLC. Plain options are respelled and keep their order, while extra HTTP headers change the
 * location as well and are gathered into one quoted option. The rest covers malformed headers,
 * URLs that are not HTTP, and relative paths resolved against the main bundle.
 */
#include "platform/media/VlcMediaOptions.h"

#include "platform/core/Bundle.h"

#include <gtest/gtest.h>

namespace vorn::media {
namespace {

// Dereferences the parse result unchecked, so a test must pass a URL that parses.
VlcMediaOptions translate(const std::string& url, const std::vector<std::string>& options) {
    return VlcMediaOptions::translate(*core::Url::parse(url), options);
}

TEST(VlcMediaOptions, PassesOptionsInLibVlcsSpellingAndKeepsTheirOrder) {
    auto out = translate("http://cdn.example/a.mkv",
                         {"--http-user-agent=Vorn/1", "--http-referrer=https://vorn.example/",
                          "--network-caching=1500", ":sub-text-scale=80", ""});
    EXPECT_EQ(out.location, "http://cdn.example/a.mkv");
    // The leading "--" becomes ":", an option that already starts with ":" passes unchanged, and
    // the empty string is dropped.
    EXPECT_EQ(out.options,
              (std::vector<std::string>{":http-user-agent=Vorn/1", ":http-referrer=https://vorn.example/",
                                        ":network-caching=1500", ":sub-text-scale=80"}));
}

TEST(VlcMediaOptions, AddedHeadersGoThroughTheAccessThatSendsThem) {
    auto out = translate("https://cdn.example/a.mkv",
                         {"--http-user-agent=Vorn \"1\"", "--http-add-header=X-Token: a'b\\c",
                          "--http-add-header=Accept-Language: fr", "--network-caching=1500"});
    EXPECT_EQ(out.location, "avio://https://cdn.example/a.mkv");
    // Four options go in and three come out: the two headers merge into a single option, placed
    // after the others.
    ASSERT_EQ(out.options.size(), 3u);
    EXPECT_EQ(out.options[0], ":http-user-agent=Vorn \"1\"");
    EXPECT_EQ(out.options[1], ":network-caching=1500");
    // The value sits inside quotes, so quotes and backslashes in it are escaped: a'b\c is written
    // a\'b\\c. Each header ends in its own CR LF. The user agent is repeated here besides its own
    // option, so that the request made through avio carries it too.
    EXPECT_EQ(out.options[2], ":avio-options={headers=\"X-Token: a\\'b\\\\c\r\nAccept-Language: "
                              "fr\r\n\",user_agent=\"Vorn \\\"1\\\"\"}");
}

TEST(VlcMediaOptions, HeadersCannotAddHeadersOfTheirOwn) {
    struct Case {
        std::string option;
        std::string headers; // what reaches the request, empty for nothing
    };
    // In a header's value, CR and LF each turn into a space, hence the two spaces in the first
    // row. A name that is empty or holds a space or line break, or a missing colon, drops the
    // header altogether.
    const Case cases[] = {
        {"--http-add-header=X-A: one\r\nX-Evil: two", "X-A: one  X-Evil: two\r\n"},
        {"--http-add-header=X-A\r\nX-Evil: two", ""},
        {"--http-add-header=Bad Name: x", ""},
        {"--http-add-header=: x", ""},
        {"--http-add-header=no colon", ""},
    };
    for (const auto& c : cases) {
        auto out = translate("http://cdn.example/a.mkv", {c.option});
        // With its one header dropped, the media must keep its plain location and must not be
        // routed through avio.
        if (c.headers.empty()) {
            EXPECT_EQ(out.location, "http://cdn.example/a.mkv") << c.option;
            EXPECT_TRUE(out.options.empty()) << c.option;
        } else {
            ASSERT_EQ(out.options.size(), 1u) << c.option;
            EXPECT_EQ(out.options[0], ":avio-options={headers=\"" + c.headers + "\"}") << c.option;
        }
    }
}

TEST(VlcMediaOptions, HeadersOnlyApplyToHttp) {
    auto out = translate("file:///media/a.mkv", {"--http-add-header=X-Token: t", "--network-caching=1500"});
    EXPECT_EQ(out.location, "file:///media/a.mkv");
    EXPECT_EQ(out.options, std::vector<std::string>{":network-caching=1500"});
}

TEST(VlcMediaOptions, PathsBecomeFileLocationsInThePackage) {
    // The space in the package path has to be encoded as %20, while the %20 already in the
    // relative URL must not be encoded a second time.
    core::Bundle::setMain(std::make_shared<core::Bundle>("/opt/vorn app"));
    EXPECT_EQ(VlcMediaOptions::locationOf(*core::Url::parse("media/a%20b.mkv")),
              "file:///opt/vorn%20app/media/a%20b.mkv");
    EXPECT_EQ(VlcMediaOptions::locationOf(*core::Url::parse("/srv/a.mkv")), "file:///srv/a.mkv");
    EXPECT_EQ(VlcMediaOptions::locationOf(*core::Url::parse("file:///srv/a.mkv")), "file:///srv/a.mkv");
    EXPECT_EQ(translate("media/a.mkv", {}).location, "file:///opt/vorn%20app/media/a.mkv");
    // The main bundle is global to the process, so it is cleared for the tests that follow.
    core::Bundle::setMain(nullptr);
}

} // namespace
} // namespace vorn::media

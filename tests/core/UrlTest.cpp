/*
 * Checks which texts parse as URLs and how scheme, path and file path are read from them. A table
 * of cases drives one parameterised test, and a second test covers the way between file paths and
 * file URLs.
 */
#include "platform/core/Url.h"

#include <gtest/gtest.h>

using vorn::core::Url;

// One row of the table. For a text that must be refused, scheme and path are not looked at and
// stay empty.
struct UrlCase {
    const char* text;
    bool isUrl;
    const char* scheme;
    const char* path;
};

// GoogleTest finds this by its name and parameter type and shows the text of a case instead of its
// raw bytes.
void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class UrlParse : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlParse, MatchesWhatThePlatformAccepts) {
    const auto& c = GetParam();
    auto url = Url::parse(c.text);
    ASSERT_EQ(url.has_value(), c.isUrl) << c.text;
    if (!url) return;
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->path(), c.path);
    EXPECT_EQ(url->absoluteString(), c.text);
}

// Plain absolute and relative paths are accepted with an empty scheme. A bare space, angle
// brackets and an unclosed IPv6 bracket are refused, and so is the empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlParse,
    testing::Values(UrlCase{"", false, "", ""},
                    UrlCase{"https://cdn.example.org/a/b.mkv?x=1", true, "https", "/a/b.mkv"},
                    UrlCase{"HTTP://Host/x", true, "http", "/x"},
                    UrlCase{"file:///tmp/a%20b.ass", true, "file", "/tmp/a b.ass"},
                    UrlCase{"/var/media/film.mp4", true, "", "/var/media/film.mp4"},
                    UrlCase{"relative/sub.ass", true, "", "relative/sub.ass"},
                    UrlCase{"has space.mp4", false, "", ""}, UrlCase{"http://h/a b", false, "", ""},
                    UrlCase{"http://h/<x>", false, "", ""}, UrlCase{"http://[::1", false, "", ""},
                    UrlCase{"smb://nas/share/f.mkv", true, "smb", "/share/f.mkv"}));

TEST(Url, FilePathsOfFileUrlsAndPlainPaths) {
    EXPECT_EQ(Url::parse("file:///a/b.png")->filePath(), "/a/b.png");
    EXPECT_EQ(Url::parse("/a/b.png")->filePath(), "/a/b.png");
    // A URL with a scheme other than file has no file path.
    EXPECT_FALSE(Url::parse("https://h/b.png")->filePath());
    // A raw path may hold what parse() refuses, such as a space. It is escaped byte by byte in
    // UTF-8, so é becomes %C3%A9, the slashes stay, and path() gives the original back.
    auto u = Url::fromPath("/tmp/with space/é.ttf");
    EXPECT_TRUE(u.isFileUrl());
    EXPECT_EQ(u.path(), "/tmp/with space/é.ttf");
    EXPECT_EQ(u.absoluteString(), "file:///tmp/with%20space/%C3%A9.ttf");
}

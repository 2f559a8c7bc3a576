/*
 * Checks two static functions of the playlist code with text alone: one decides from the start of
 * a body whether it is an HLS playlist, the other resolves each URI against the playlist's own URL
 * and hands it to a callback. No server or player takes part. The callback puts angle brackets
 * around what it receives, so the expected text shows which strings reached it and in what form,
 * and text without brackets was copied through.
 */
#include "platform/media/HlsPlaylist.h"

#include <gtest/gtest.h>

namespace vorn::media {
namespace {

TEST(HlsPlaylist, IsRecognisedByItsFirstTag) {
    // A byte order mark, blanks or line ends may come before the tag, but the tag itself must be
    // complete: "#EXTM3" is one character short and fails.
    const std::pair<std::string, bool> cases[] = {
        {"#EXTM3U\n#EXTINF:1,\na.ts\n", true},
        {"\xEF\xBB\xBF#EXTM3U\n", true},
        {" \r\n#EXTM3U", true},
        {"#EXTM3", false},
        {"EXTM3U", false},
        {"", false},
        {"\x1a\x45\xdf\xa3 matroska", false},
    };
    for (const auto& [body, playlist] : cases)
        EXPECT_EQ(HlsPlaylist::recognise(body), playlist) << body;
}

TEST(HlsPlaylist, EveryUriIsResolvedAndRouted) {
    const std::string playlist =
        "#EXTM3U\n"
        "#EXT-X-SESSION-KEY:METHOD=AES-128,URI=\"session.key\"\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English, main\",URI=\"audio/en.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID=\"cc\",NAME=\"CC\",INSTREAM-ID=\"CC1\"\n"
        "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,URI=\"iframe.m3u8\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=1280000,CODECS=\"avc1.4d401f,mp4a.40.2\",AUDIO=\"aud\"\n"
        "low/index.m3u8\n"
        "#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720@0\"\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.example/k?id=1\",IV=0x0001\n"
        "#EXTINF:4.0,\n"
        "seg 1.ts\r\n"
        "# a comment naming http://elsewhere.example/\n"
        "  /abs/seg2.ts?t=1  \n"
        "\n"
        "https://cdn2.example/seg3.ts\n"
        "file:///etc/passwd\n"
        "http://[::1\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"unclosed\n"
        "#EXT-X-ENDLIST";
    // The base's file name and query drop out, so "session.key" lands under /films/, while
    // "/abs/seg2.ts?t=1" replaces the whole path and loses its blanks. The carriage return after
    // "seg 1.ts" stays outside the URL. A file URL is passed on like the rest, since choosing
    // schemes is left to the callback. An address that can't be parsed reaches it as an empty
    // string, giving "<>"; an unclosed quote leaves its line as it was.
    const std::string expected =
        "#EXTM3U\n"
        "#EXT-X-SESSION-KEY:METHOD=AES-128,URI=\"<https://cdn.example/films/session.key>\"\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English, main\","
        "URI=\"<https://cdn.example/films/audio/en.m3u8>\"\n"
        "#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID=\"cc\",NAME=\"CC\",INSTREAM-ID=\"CC1\"\n"
        "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,URI=\"<https://cdn.example/films/iframe.m3u8>\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=1280000,CODECS=\"avc1.4d401f,mp4a.40.2\",AUDIO=\"aud\"\n"
        "<https://cdn.example/films/low/index.m3u8>\n"
        "#EXT-X-MAP:URI=\"<https://cdn.example/films/init.mp4>\",BYTERANGE=\"720@0\"\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"<https://keys.example/k?id=1>\",IV=0x0001\n"
        "#EXTINF:4.0,\n"
        "<https://cdn.example/films/seg%201.ts>\r\n"
        "# a comment naming http://elsewhere.example/\n"
        "<https://cdn.example/abs/seg2.ts?t=1>\n"
        "\n"
        "<https://cdn2.example/seg3.ts>\n"
        "<file:///etc/passwd>\n"
        "<>\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"unclosed\n"
        "#EXT-X-ENDLIST";
    EXPECT_EQ(HlsPlaylist::rewrite(playlist, "https://cdn.example/films/master.m3u8?token=9",
                                   [](const std::string& url) { return "<" + url + ">"; }),
              expected);
}

} // namespace
} // namespace vorn::media

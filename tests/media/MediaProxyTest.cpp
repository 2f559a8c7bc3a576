// The media proxy against loopback origins, with libcurl as the player would be.
#include "platform/media/MediaProxy.h"
#include "tests/media/LoopbackServer.h"
#include "tests/support/TestSupport.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <httplib.h>

#include <thread>

namespace vorn::media {
namespace {

// What fetch() got back. An error status such as 404 is still an answer; 0 also covers a transfer
// that broke off after its headers.
struct Reply {
    long status = 0; // 0: no answer at all
    std::string body;
    std::string headers;
};

// Makes one request and blocks until it ends. Redirects aren't followed, so a 302 let through by
// the proxy would show up as status 302.
Reply fetch(const std::string& url, const std::vector<std::string>& headers = {},
            const char* method = "GET") {
    Reply reply;
    CURL* easy = curl_easy_init();
    curl_slist* list = nullptr;
    for (const auto& h : headers)
        list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method);
    // CUSTOMREQUEST only changes the method's name; without NOBODY curl would wait for the body
    // that Content-Length announces.
    if (std::string_view(method) == "HEAD") curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    // The plus turns the lambda into a plain function pointer, which the variadic curl_easy_setopt
    // needs. Body and header callbacks have the same shape, so one function serves both.
    auto append = +[](char* data, std::size_t size, std::size_t n, void* out) {
        static_cast<std::string*>(out)->append(data, size * n);
        return size * n;
    };
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, append);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &reply.headers);
    if (curl_easy_perform(easy) == CURLE_OK) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(list);
    curl_easy_cleanup(easy);
    return reply;
}

// A pattern that repeats only every 251 bytes, so a range cut at a slightly wrong offset differs:
// byte 1000 is 7000 % 251 = 223, byte 999 is 216.
std::string bytes(std::size_t n) {
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>(i * 7 % 251);
    return out;
}

// An origin that refuses requests without a token, and a proxy that was given this token. fetch()
// never sends it, so a 200 through the proxy shows that the proxy added it. The proxy is declared
// after the origin and so is destroyed first, while the origin still runs.
class MediaProxyTest : public testing::Test {
protected:
    void SetUp() override {
        origin.requireHeader("X-Token", "t0k3n");
        origin.serveText("/film.bin", film, "video/mp4");
        ASSERT_NE(proxy, nullptr);
    }
    std::string through(const std::string& path) { return proxy->localUrl(origin.url(path)); }

    const std::string film = bytes(100000);
    test::LoopbackServer origin;
    std::shared_ptr<MediaProxy> proxy =
        MediaProxy::start({{"X-Token", "t0k3n"}, {"User-Agent", "VornTest/2"}});
};

TEST_F(MediaProxyTest, PassesTheSourcesHeadersRangesAndStatusesThrough) {
    ASSERT_TRUE(through("/film.bin").starts_with("http://127.0.0.1:"));

    Reply whole = fetch(through("/film.bin"));
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, film);
    EXPECT_NE(whole.headers.find("Content-Type: video/mp4"), std::string::npos);

    Reply part = fetch(through("/film.bin"), {"Range: bytes=1000-1999"});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, film.substr(1000, 1000));
    EXPECT_NE(part.headers.find("Content-Range: bytes 1000-1999/100000"), std::string::npos) << part.headers;

    Reply head = fetch(through("/film.bin"), {}, "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_NE(head.headers.find("Content-Length: 100000"), std::string::npos) << head.headers;

    EXPECT_EQ(fetch(through("/missing")).status, 404);

    // One request for each fetch above, in order: whole, range, HEAD, missing. Entry 1 is
    // therefore the range request.
    auto requests = origin.requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.header("X-Token"), "t0k3n") << r.path;
        EXPECT_EQ(r.header("User-Agent"), "VornTest/2") << r.path;
    }
    EXPECT_EQ(requests[1].header("Range"), "bytes=1000-1999");
    // Three separate answers: true after a success, false after a failure, no value for a URL
    // never asked for. An empty optional doesn't equal false, so the last two can't be mixed up.
    EXPECT_EQ(proxy->reached(origin.url("/film.bin")), true);
    EXPECT_EQ(proxy->reached(origin.url("/missing")), false);
    EXPECT_EQ(proxy->reached(origin.url("/never")), std::nullopt);
}

TEST_F(MediaProxyTest, AnswersOnlyUnderItsSecretForHttpOrigins) {
    const std::string good = through("/film.bin");
    const auto secretStart = good.find('/', std::string("http://").size()) + 1;
    const auto tokenStart = secretStart + 33;
    std::string wrongSecret = good;
    wrongSecret[secretStart] = wrongSecret[secretStart] == 'a' ? 'b' : 'a';
    const std::string root = good.substr(0, secretStart);
    const std::string local = good.substr(0, tokenStart);

    // 404 where the secret is wrong, one character short, absent or lacks its closing slash; 403
    // where the secret is right but the token is empty, malformed or stands for an origin that
    // isn't HTTP.
    const std::pair<std::string, long> cases[] = {
        {wrongSecret, 404},
        {root + good.substr(secretStart, 31) + good.substr(tokenStart - 1), 404},
        {root + "film.bin", 404},
        {local.substr(0, local.size() - 1), 404},
        {local, 403},
        {local + "!!/film.bin", 403},
        {proxy->localUrl("file:///etc/hostname"), 403},
        {proxy->localUrl("ftp://127.0.0.1/a"), 403},
    };
    for (const auto& [url, status] : cases)
        EXPECT_EQ(fetch(url).status, status) << url;
    EXPECT_EQ(fetch(good, {}, "POST").status, 405);
    EXPECT_EQ(origin.requestCount(), 0u) << "nothing reached the origin";

    // Another source's proxy has a secret of its own.
    auto other = MediaProxy::start({});
    EXPECT_NE(other->localUrl(origin.url("/film.bin")).substr(0, tokenStart), local);
}

TEST_F(MediaProxyTest, ReferencesResolvedAgainstALocalUrlStayWithItsOrigin) {
    origin.serveText("/films/a/part2.bin", "second part", "video/mp4");
    const std::string manifest = through("/films/a/manifest.mpd?token=9");
    // The last slash of the whole URL, which works because the query holds none.
    const std::string directory = manifest.substr(0, manifest.rfind('/') + 1);
    // 34 is the slash before the secret, its 32 characters and the slash after it.
    const std::string secretRoot = manifest.substr(0, manifest.find('/', std::string("http://").size()) + 34);
    const std::pair<std::string, std::string> cases[] = {
        {directory + "part2.bin", "second part"},
        {directory + "../../film.bin", film},
    };
    // curl resolves the dot segments before it sends, as a player would: from
    // /SECRET/TOKEN/films/a/, "../../film.bin" becomes /SECRET/TOKEN/film.bin and keeps the token
    // that names the origin. Four steps up, as tried below, lose the secret as well.
    for (const auto& [url, body] : cases) {
        Reply reply = fetch(url);
        EXPECT_EQ(reply.status, 200) << url;
        EXPECT_EQ(reply.body, body) << url;
    }
    EXPECT_EQ(fetch(manifest).status, 404);
    EXPECT_EQ(origin.requests().back().path, "/films/a/manifest.mpd");
    EXPECT_EQ(fetch(directory + "../../../../x").status, 404) << "above the origin: no secret";
    EXPECT_EQ(fetch(secretRoot + "x/film.bin").status, 403);
}

TEST_F(MediaProxyTest, FollowsRedirectsWithinHttpOnly) {
    origin.redirect("/to-film", "/film.bin");
    origin.redirect("/to-file", "file:///etc/hostname");
    origin.redirect("/to-ftp", "ftp://127.0.0.1:1/film.bin");
    origin.redirect("/to-loop", "/to-loop");
    const std::pair<std::string, long> cases[] = {
        {"/to-film", 200},
        {"/to-file", 502},
        {"/to-ftp", 502},
        {"/to-loop", 502},
    };
    for (const auto& [path, status] : cases)
        EXPECT_EQ(fetch(through(path)).status, status) << path;
    // Only /to-film led there, and the proxy followed it itself, since fetch() would have stopped
    // at a 302.
    EXPECT_EQ(origin.requestCount("/film.bin"), 1u);
    EXPECT_EQ(proxy->reached(origin.url("/to-file")), false);
}

TEST_F(MediaProxyTest, SendsNothingToAnOriginWhoseCertificateIsNotTrusted) {
    test::LoopbackServer untrusted(test::LoopbackServer::Transport::UntrustedHttps);
    untrusted.serveText("/film.bin", film, "video/mp4");
    EXPECT_EQ(fetch(proxy->localUrl(untrusted.url("/film.bin"))).status, 502);
    // The request would carry the source's headers, so the refusal has to come during the
    // handshake, before anything is sent.
    EXPECT_EQ(untrusted.requestCount(), 0u);

    // The origin itself answers whoever does not check its certificate.
    httplib::SSLClient client("127.0.0.1",
                              std::stoi(untrusted.url("").substr(std::string("https://127.0.0.1:").size())));
    // Shows that the server was up and able to answer, so the count of 0 above came from the
    // proxy's refusal.
    client.enable_server_certificate_verification(false);
    EXPECT_TRUE(client.Get("/film.bin"));
    EXPECT_EQ(untrusted.requestCount(), 1u);
}

TEST_F(MediaProxyTest, PlaylistsComeBackWholeWithTheirUrisThroughTheProxy) {
    const std::string playlist = "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"" + origin.url("/keys/k") +
                                 "\"\n#EXTINF:1,\nseg0.ts\n#EXTINF:1,\n" + origin.url("/hls/seg1.ts") + "\n";
    // Served as text/plain, so the proxy has to know the playlist by its body and not by its type.
    origin.serveText("/hls/index.m3u8", playlist, "text/plain");
    origin.serveText("/hls/seg0.ts", "segment zero", "video/mp2t");

    // The order matters: the first range covers the whole playlist and teaches the proxy what this
    // URL is, so the later requests can go to the origin without a range. Each reply is a 200 with
    // the full text, since offsets into the original don't fit the rewritten one.
    for (const char* range : {"Range: bytes=0-", "Range: bytes=5-10", "X-Nothing: 1"}) {
        Reply reply = fetch(through("/hls/index.m3u8"), {range});
        EXPECT_EQ(reply.status, 200) << range;
        const std::string expected = "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"" + through("/keys/k") +
                                     "\"\n#EXTINF:1,\n" + through("/hls/seg0.ts") + "\n#EXTINF:1,\n" +
                                     through("/hls/seg1.ts") + "\n";
        EXPECT_EQ(reply.body, expected) << range;
    }
    auto requests = origin.requests();
    ASSERT_EQ(requests.size(), 3u) << "the whole playlist answered the first range";
    for (std::size_t i = 1; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].header("Range"), "") << "a playlist known as one is fetched whole";
    EXPECT_EQ(fetch(through("/hls/seg0.ts")).body, "segment zero");
}

TEST_F(MediaProxyTest, ItsEndStopsTransfersThatWaitOnTheOrigin) {
    origin.serveStalled("/stalled");
    Reply reply;
    // The URL is made in the capture, on this thread, so the reader never touches the proxy that
    // is reset below.
    std::thread reader([&, url = through("/stalled")] { reply = fetch(url); });
    // Goes on once there is any answer, true or false. Resetting earlier could end the proxy
    // before the transfer had begun to wait.
    while (!proxy->reached(origin.url("/stalled")))
        std::this_thread::yield();
    proxy.reset(); // returns although the origin sends nothing more
    reader.join();
    EXPECT_EQ(reply.status, 0) << "the transfer was cut short";
}

} // namespace
} // namespace vorn::media

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorn::media {

// Request headers, name and value, in the order given.
using RequestHeaders = std::vector<std::pair<std::string, std::string>>;

// A loopback HTTP service through which libVLC reads the http(s) streams of one source: the media,
// its playlists and everything they name, and its side streams. libVLC's own HTTP client sends no
// added headers and follows redirects to any scheme, so libVLC only ever reads from here, and the
// service fetches from the origin with libcurl: every request carries the source's headers, TLS
// certificates are verified, redirects are followed to http and https only, byte ranges and
// status codes pass through, and HLS playlists come back with their URIs pointing here.
//
// It listens on 127.0.0.1 at a port of its own and answers only paths that start with a secret
// made for it, so no other local process can make it send the source's headers. Nothing of a
// request reaches a log. Its end stops the listening socket and every transfer, waiting for them.
class MediaProxy {
public:
    // None when it cannot listen or make a secret.
    static std::shared_ptr<MediaProxy> start(RequestHeaders headers);
    ~MediaProxy();
    MediaProxy(const MediaProxy&) = delete;
    MediaProxy& operator=(const MediaProxy&) = delete;

    static bool handles(const std::string& url);
    // The loopback URL that stands for an http(s) URL; for any other URL one that is refused.
    std::string localUrl(const std::string& url) const;
    // Whether a request for the URL was answered with a success status so far; none before the
    // first answer.
    std::optional<bool> reached(const std::string& url) const;

    struct Service;
    explicit MediaProxy(std::unique_ptr<Service> service);

private:
    std::unique_ptr<Service> service;
};

} // namespace vorn::media

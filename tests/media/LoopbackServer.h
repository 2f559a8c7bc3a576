#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace vorn::test {

// An HTTP server on 127.0.0.1 inside the test: serves files and texts (with byte ranges) and
// redirects under paths, may demand a header on every request, and remembers the requests it saw.
// Over TLS it presents a certificate made for the run and signed by nobody the system trusts.
class LoopbackServer {
public:
    enum class Transport { Http, UntrustedHttps };
    explicit LoopbackServer(Transport transport = Transport::Http);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Serves the file's bytes at urlPath ("/clip.mkv").
    void serveFile(const std::string& urlPath, const std::string& filePath, const std::string& contentType);
    void serveText(const std::string& urlPath, std::string text, const std::string& contentType);
    void redirect(const std::string& urlPath, const std::string& location);
    // Sends a few bytes of an endless body and then nothing, until the server ends.
    void serveStalled(const std::string& urlPath);
    // Requests without the header and value get 403.
    void requireHeader(const std::string& name, const std::string& value);
    std::string url(const std::string& urlPath) const;

    struct Request {
        std::string path;
        std::multimap<std::string, std::string> headers;
        std::string header(const std::string& name) const; // empty when absent
    };
    std::vector<Request> requests() const;
    // Every value the named header had in requests so far (names compared without case).
    std::vector<std::string> headerValues(const std::string& name) const;
    std::size_t requestCount() const;
    std::size_t requestCount(const std::string& urlPath) const;

private:
    struct Route {
        std::string body;
        std::string contentType;
        std::string location; // a redirect when set
        bool stalled = false;
    };

    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::string scheme;
    int port = 0;
    mutable std::mutex mutex;
    std::map<std::string, Route> routes;
    std::vector<std::pair<std::string, std::string>> required;
    std::vector<Request> seen;
    std::condition_variable ending;
    bool ended = false;
};

} // namespace vorn::test

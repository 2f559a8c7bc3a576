#pragma once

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

// An HTTP server on 127.0.0.1 inside the test: serves files (with byte ranges) under paths and
// remembers the request headers it saw.
class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Serves the file's bytes at urlPath ("/clip.mkv").
    void serveFile(const std::string& urlPath, const std::string& filePath, const std::string& contentType);
    std::string url(const std::string& urlPath) const;

    // Every value the named header had in requests so far (names compared without case).
    std::vector<std::string> headerValues(const std::string& name) const;
    std::size_t requestCount() const;

private:
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::vector<std::multimap<std::string, std::string>> requests;
};

} // namespace vorn::test

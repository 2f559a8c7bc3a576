/*
 * Serves files held in memory over loopback HTTP and keeps the headers of the requests it answers,
 * so that a test can check what a client sent. serveFile() adds a route; its handler, on a server
 * thread, records the headers under the mutex that headerValues() and requestCount() also take.
 * The port is bound before the thread starts, so url() works from construction on.
 */
#include "tests/media/LoopbackServer.h"

#include <httplib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <strings.h>

namespace vorn::test {

LoopbackServer::LoopbackServer() : server(std::make_unique<httplib::Server>()) {
    port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("cannot bind a loopback port");
    thread = std::thread([this] { server->listen_after_bind(); });
}

LoopbackServer::~LoopbackServer() {
    server->stop();
    if (thread.joinable()) thread.join();
}

void LoopbackServer::serveFile(const std::string& urlPath, const std::string& filePath,
                               const std::string& contentType) {
    // The file is read once, now, and the handler owns its copy: later changes on disk are not
    // served. A file that cannot be opened gives an empty body, not an error.
    std::ifstream in(filePath, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    server->Get(urlPath,
                [this, data = bytes.str(), contentType](const httplib::Request& req, httplib::Response& res) {
                    {
                        std::lock_guard lock(mutex);
                        // Recorded before the body is set, so a client that has its answer is
                        // already in the list.
                        requests.emplace_back(req.headers.begin(), req.headers.end());
                    }
                    res.set_content(data, contentType);
                });
}

std::string LoopbackServer::url(const std::string& urlPath) const {
    return "http://127.0.0.1:" + std::to_string(port) + urlPath;
}

std::vector<std::string> LoopbackServer::headerValues(const std::string& name) const {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    // Values come out in the order the requests were recorded; a header repeated within one
    // request gives one entry for each time.
    for (const auto& headers : requests)
        for (const auto& [key, value] : headers)
            if (strcasecmp(key.c_str(), name.c_str()) == 0) out.push_back(value);
    return out;
}

std::size_t LoopbackServer::requestCount() const {
    std::lock_guard lock(mutex);
    return requests.size();
}

} // namespace vorn::test

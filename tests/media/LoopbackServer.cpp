/*
 * Runs an HTTP or TLS server on a thread of its own and answers from a table of routes that tests
 * fill in while it runs. A single handler records each request, then checks the demanded headers,
 * then looks up the path. The table, the demanded headers, the record and the end flag are shared
 * between the test's thread and the server's threads, under one mutex. The destructor first wakes
 * stalled bodies, then stops the server and joins its thread.
 */
#include "tests/media/LoopbackServer.h"

#include "tests/support/TestSupport.h"

#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <strings.h>

namespace vorn::test {

namespace {

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A key and a self-signed certificate for 127.0.0.1, made with the openssl tool for this run.
std::unique_ptr<httplib::Server> untrustedServer() {
    // Static, so the directory outlives this call and is shared by later servers in the process,
    // which write their key and certificate to the same two paths.
    static TempDir dir;
    const std::string key = dir.file("key.pem"), certificate = dir.file("cert.pem");
    const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                                "-days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                                key + " -out " + certificate + " >/dev/null 2>&1";
    // Fails loudly here, because a test that expects a refused certificate would otherwise pass
    // against a server that never came up.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
    auto server = std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str());
    if (!server->is_valid()) throw std::runtime_error("no TLS server");
    return server;
}

} // namespace

std::string LoopbackServer::Request::header(const std::string& name) const {
    // Header names compare without case, but the map orders them with case, so a lookup by key
    // could miss "x-token" when asked for "X-Token". Hence the walk over all entries; the first
    // match wins.
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return {};
}

LoopbackServer::LoopbackServer(Transport transport)
    : server(transport == Transport::Http ? std::make_unique<httplib::Server>() : untrustedServer()),
      scheme(transport == Transport::Http ? "http" : "https") {
    // One handler, set before the server runs; what it serves lives here, under the lock.
    server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        // Recorded before any check, so requests answered with 403 or 404 count too. A test that
        // expects no requests thus learns that none arrived, not merely that none succeeded.
        seen.push_back({req.path, {req.headers.begin(), req.headers.end()}});
        for (const auto& [name, value] : required) {
            if (seen.back().header(name) != value) {
                res.status = 403;
                return;
            }
        }
        auto route = routes.find(req.path);
        if (route == routes.end()) {
            res.status = 404;
            return;
        }
        // An empty location means the route is no redirect, so redirect() needs a location that
        // isn't empty.
        if (!route->second.location.empty()) {
            res.set_redirect(route->second.location, 302);
            return;
        }
        if (route->second.stalled) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](std::size_t offset, httplib::DataSink& sink) {
                                                 // The first call, at offset 0, sends 7 bytes so that
                                                 // the client sees a body begin; the next comes with
                                                 // offset 7 and waits. This runs after the handler
                                                 // has returned and released its lock, so it can take
                                                 // the mutex again.
                                                 if (offset == 0) return sink.write("stalled", 7);
                                                 std::unique_lock wait(mutex);
                                                 ending.wait(wait, [this] { return ended; });
                                                 // Returning false breaks the transfer off instead of
                                                 // ending it properly, so the client sees an
                                                 // incomplete body.
                                                 return false;
                                             });
            return;
        }
        res.set_content(route->second.body, route->second.contentType.c_str());
    });
    // One request per connection: a client's idle connection would hold the server's end for
    // its keep-alive timeout.
    server->set_keep_alive_max_count(1);
    // Bound before the thread starts, so the port that the system picked is known and url() works
    // as soon as the constructor returns.
    port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("cannot bind a loopback port");
    thread = std::thread([this] { server->listen_after_bind(); });
}

LoopbackServer::~LoopbackServer() {
    {
        // Set under the mutex, so that a waiting body can't check the flag, miss the notification
        // and then sleep on. Without this step the join below would wait for a stalled transfer
        // that never finishes.
        std::lock_guard lock(mutex);
        ended = true;
    }
    ending.notify_all();
    server->stop();
    if (thread.joinable()) thread.join();
}

void LoopbackServer::serveFile(const std::string& urlPath, const std::string& filePath,
                               const std::string& contentType) {
    serveText(urlPath, fileBytes(filePath), contentType);
}

void LoopbackServer::serveText(const std::string& urlPath, std::string text, const std::string& contentType) {
    std::lock_guard lock(mutex);
    // Replaces whatever the path served before, of whichever kind.
    routes[urlPath] = {std::move(text), contentType, {}};
}

void LoopbackServer::redirect(const std::string& urlPath, const std::string& location) {
    std::lock_guard lock(mutex);
    routes[urlPath] = {{}, {}, location};
}

void LoopbackServer::serveStalled(const std::string& urlPath) {
    std::lock_guard lock(mutex);
    routes[urlPath] = {{}, {}, {}, true};
}

void LoopbackServer::requireHeader(const std::string& name, const std::string& value) {
    std::lock_guard lock(mutex);
    required.emplace_back(name, value);
}

std::string LoopbackServer::url(const std::string& urlPath) const {
    return scheme + "://127.0.0.1:" + std::to_string(port) + urlPath;
}

std::vector<LoopbackServer::Request> LoopbackServer::requests() const {
    std::lock_guard lock(mutex);
    // A copy, so callers can walk it without the lock while new requests come in.
    return seen;
}

std::vector<std::string> LoopbackServer::headerValues(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& request : requests())
        for (const auto& [key, value] : request.headers)
            if (strcasecmp(key.c_str(), name.c_str()) == 0) out.push_back(value);
    return out;
}

std::size_t LoopbackServer::requestCount() const {
    return requests().size();
}

std::size_t LoopbackServer::requestCount(const std::string& urlPath) const {
    std::size_t n = 0;
    for (const auto& request : requests())
        n += request.path == urlPath;
    return n;
}

} // namespace vorn::test

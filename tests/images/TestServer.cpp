/*
 * Runs an HTTP server on a loopback port whose routes each act out one behaviour: serving a
 * fixture, waiting at a gate, redirecting, failing once, cutting a body short or trickling without
 * end. Handlers run on the server's own threads and first record the request, so tests can read
 * counts and order of arrival from the main thread. One mutex guards these records and the flags
 * for opening the gate and for stopping, and a condition variable wakes handlers when a flag
 * changes. Routes sit below a random prefix, which url() adds and the records leave out.
 */
#include "tests/images/TestServer.h"

#include "platform/core/Bundle.h"
#include "tests/support/TestSupport.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace vorn::test {

namespace {

// Names containing ".." and files that cannot be read both give an empty string, which
// serveFixture() turns into a 404.
std::string fixture(const std::string& name) {
    if (name.find("..") != std::string::npos) return {};
    return core::paths::readFile(fixturePath("images/" + name)).value_or(std::string());
}

void serveFixture(const std::string& name, httplib::Response& res) {
    std::string body = fixture(name);
    if (body.empty()) {
        res.status = 404;
        return;
    }
    // The neutral content type tells the client nothing about the format.
    res.set_content(body, "application/octet-stream");
}

} // namespace

std::string TestServer::route(const std::string& path) const {
    return "/" + secret + path;
}

// With the prefix "/ab", "/ab/img/quad.png" becomes "/img/quad.png". A path without the prefix
// comes back unchanged.
std::string TestServer::local(const std::string& path) const {
    const std::string prefix = "/" + secret;
    return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
}

TestServer::TestServer() : server(std::make_unique<httplib::Server>()) {
    // Must come before the routes, since route() copies the prefix into each pattern. Four numbers
    // of eight hex digits make 32 characters; the ninth char holds the terminator.
    std::random_device random;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", random());
        secret += part;
    }
    server->set_keep_alive_max_count(1);
    server->Get(route("/img/(.+)"), [this](const httplib::Request& req, httplib::Response& res) {
        count(req.path);
        serveFixture(req.matches[1], res);
    });
    server->Get(route("/gated/(.+)"), [this](const httplib::Request& req, httplib::Response& res) {
        // Recorded before the wait, so the order is that of arrival and not of release.
        count(req.path);
        ++gatedNow;
        {
            std::unique_lock lock(mutex);
            // Once the gate is open, later requests pass straight through. After ten seconds the
            // fixture is served anyway.
            gateChanged.wait_for(lock, std::chrono::seconds(10), [this] { return gateOpen || stopping; });
        }
        --gatedNow;
        serveFixture(req.matches[1], res);
    });
    server->Get(route("/redirect/(.+)"), [this](const httplib::Request& req, httplib::Response& res) {
        count(req.path);
        res.set_redirect(route("/img/" + std::string(req.matches[1])));
    });
    server->Get(route("/flaky/(.+)"), [this](const httplib::Request& req, httplib::Response& res) {
        count(req.path);
        // The request was counted just above, so the first one sees 1. requests() locks the mutex
        // itself and must not be called with it held.
        if (requests(local(req.path)) == 1)
            res.status = 404;
        else
            serveFixture(req.matches[1], res);
    });
    server->Get(route("/missing"), [this](const httplib::Request& req, httplib::Response& res) {
        count(req.path);
        res.status = 404;
    });
    server->Get(route("/broken"), [this](const httplib::Request& req, httplib::Response& res) {
        count(req.path);
        res.set_content("<html>no image here</html>", "image/png");
    });
    server->Get(route("/to-file"), [this](const httplib::Request& req, httplib::Response& res) {
        count(req.path);
        res.set_redirect(core::Url::fromPath(fixturePath("images/quad.png")).absoluteString());
    });
    server->Get(route("/cut/(.+)"), [this](const httplib::Request& req, httplib::Response& res) {
        count(req.path);
        const std::string body = fixture(req.matches[1]);
        // Keeps three fifths: of 1000 bytes, 600 are sent.
        const std::string part = body.substr(0, body.size() * 3 / 5);
        res.set_chunked_content_provider("application/octet-stream",
                                         [part](std::size_t offset, httplib::DataSink& sink) {
                                             if (offset < part.size())
                                                 sink.write(part.data(), part.size());
                                             else
                                                 sink.done();
                                             return true;
                                         });
    });
    server->Get(route("/slow"), [this](const httplib::Request& req, httplib::Response& res) {
        count(req.path);
        res.set_chunked_content_provider("image/png", [this](std::size_t, httplib::DataSink& sink) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            const std::string chunk(64, 'x');
            while (std::chrono::steady_clock::now() < until) {
                {
                    std::unique_lock lock(mutex);
                    // Serves as the pause between chunks and ends early when the server stops.
                    if (gateChanged.wait_for(lock, std::chrono::milliseconds(10),
                                             [this] { return stopping; }))
                        break;
                }
                // A failed write is how the server learns that the client has gone.
                if (!sink.write(chunk.data(), chunk.size())) {
                    left = true;
                    return false;
                }
            }
            sink.done();
            return true;
        });
    });
    port = server->bind_to_any_port("127.0.0.1");
    // Thrown before the thread exists, so there is nothing to join.
    if (port <= 0) throw std::runtime_error("test server cannot bind");
    thread = std::thread([this] { server->listen_after_bind(); });
    // stop() before the loop runs would be lost, and the destructor would wait for ever.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server->is_running() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

TestServer::~TestServer() {
    {
        std::lock_guard lock(mutex);
        // Handlers must be released before the join, which would otherwise wait for their
        // timeouts. The thread ends before the members it uses are destroyed.
        stopping = true;
    }
    gateChanged.notify_all();
    server->stop();
    thread.join();
}

std::string TestServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + route(path);
}

void TestServer::count(const std::string& path) {
    // One lock covers both records, so they agree.
    std::lock_guard lock(mutex);
    ++counts[local(path)];
    order.push_back(local(path));
}

int TestServer::requests(const std::string& path) const {
    std::lock_guard lock(mutex);
    auto it = counts.find(path);
    // An unknown path gives 0 and adds no entry.
    return it == counts.end() ? 0 : it->second;
}

int TestServer::totalRequests() const {
    std::lock_guard lock(mutex);
    int n = 0;
    for (const auto& [path, c] : counts)
        n += c;
    return n;
}

std::vector<std::string> TestServer::arrivals() const {
    std::lock_guard lock(mutex);
    // Returns a copy, so the caller can read it while requests keep arriving.
    return order;
}

void TestServer::openGate() {
    {
        std::lock_guard lock(mutex);
        gateOpen = true;
    }
    gateChanged.notify_all();
}

} // namespace vorn::test

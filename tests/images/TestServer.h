#pragma once

#include <atomic>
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

// An HTTP server on 127.0.0.1 for the image tests, counting the requests it answers. It answers
// only paths under a secret made for each server, which url() puts in; paths elsewhere are given
// without it. Routes:
//   /img/NAME          the fixture tests/fixtures/images/NAME
//   /gated/NAME        the same, once openGate() was called (waits at most 10 s)
//   /redirect/NAME     302 to /img/NAME
//   /flaky/NAME        404 the first time, then the fixture
//   /missing           404
//   /broken            200 with a body that is no image
//   /to-file           302 to a file URL
//   /slow              a body that trickles until the client leaves (at most 10 s)
//   /cut/NAME          the first 60 % of the fixture, chunked (no Content-Length), ended cleanly:
//                      a body cut off without the transfer itself telling
class TestServer {
public:
    TestServer();
    ~TestServer();

    std::string url(const std::string& path) const;
    int requests(const std::string& path) const; // by path, without the query
    int totalRequests() const;
    std::vector<std::string> arrivals() const; // paths in the order they came
    int inFlight() const { return gatedNow.load(); }
    bool clientLeft() const { return left.load(); }
    void openGate();

private:
    void count(const std::string& path);
    std::string route(const std::string& path) const; // with the secret
    std::string local(const std::string& path) const; // without it

    std::string secret;

    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::condition_variable gateChanged;
    bool gateOpen = false;
    bool stopping = false;
    std::map<std::string, int> counts;
    std::vector<std::string> order;
    std::atomic<int> gatedNow{0};
    std::atomic<bool> left{false};
};

} // namespace vorn::test

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vorn::images {

// HTTP(S) GET transfers over libcurl, driven by one worker thread of their own. At most
// `maxTransfers` run at once and at most `maxPerHost` to one host, so a host that stalls leaves
// slots to the others; the rest wait, normal priority before low, each in arrival order. A normal
// transfer that finds no slot takes one from a running low-priority transfer, which waits again
// at the head of the low ones and starts over later. Redirects are followed only to http and https.
// Every started transfer ends with its callback unless it is cancelled.
class HttpClient {
public:
    struct Config {
        int maxTransfers = 8;
        int maxPerHost = 4;
        long connectTimeoutMs = 15000;
        // A transfer that moves no byte for this long is given up.
        long idleTimeoutSeconds = 15;
        long totalTimeoutMs = 60000;
        long maxRedirects = 5;
        std::size_t maxBodyBytes = 32u << 20;
        // A seam for tests: when set and answering true, a transfer's libcurl handle counts as
        // not made.
        std::function<bool()> failHandle;
    };

    enum class Priority { Normal, Low };

    struct Response {
        // Timeout, Unreachable and Local are passing conditions; the others are answers.
        enum class Failure { None, Timeout, Unreachable, TooLarge, Local, Other };
        Failure failure = Failure::None;
        long status = 0; // the HTTP status when a response came
        std::string body;
        std::string message; // what went wrong, without the URL
    };

    using Callback = std::function<void(Response)>;
    using TransferId = std::uint64_t;

    explicit HttpClient(Config config);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The callback runs on the transfer thread, unless the transfer was cancelled before.
    TransferId start(std::string url, Priority priority, Callback done);
    // Stops a waiting or running transfer; its callback does not run once this has been seen.
    void cancel(TransferId id);
    // A low-priority transfer becomes a normal one, waiting or running.
    void raisePriority(TransferId id);
    // While held, waiting transfers do not start; running ones go on.
    void hold(bool held);

    std::size_t runningCount() const;
    std::size_t waitingCount() const;

    // What transfers count as one host by: scheme, host and port, without user information.
    static std::string hostOf(const std::string& url);

    struct State;

private:
    std::shared_ptr<State> state;
};

} // namespace vorn::images

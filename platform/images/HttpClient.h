#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vorn::images {

// HTTP(S) GET transfers over libcurl, driven by one worker thread of their own. At most
// `maxTransfers` run at once; the rest wait, normal priority before low, each in arrival order.
// Redirects are followed only to http and https.
class HttpClient {
public:
    struct Config {
        int maxTransfers = 6;
        long connectTimeoutMs = 15000;
        // A transfer that moves no byte for this long is given up.
        long idleTimeoutSeconds = 15;
        long totalTimeoutMs = 60000;
        long maxRedirects = 5;
        std::size_t maxBodyBytes = 32u << 20;
    };

    enum class Priority { Normal, Low };

    struct Response {
        // Timeout and Unreachable are passing conditions of the network; the others are answers.
        enum class Failure { None, Timeout, Unreachable, TooLarge, Other };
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
    // A waiting low-priority transfer moves to the normal ones.
    void raisePriority(TransferId id);

    std::size_t runningCount() const;
    std::size_t waitingCount() const;

    struct State;

private:
    std::shared_ptr<State> state;
};

} // namespace vorn::images

/*
 * Runs HTTP transfers on one worker thread that drives a libcurl multi handle. start() queues a
 * transfer and wakes the worker, which moves it into a free slot, lets curl run it and calls its
 * callback on the worker thread. Queues, ids and the stop flag are shared under the mutex; the
 * curl handles belong to the worker, and other threads only call curl_multi_wakeup. The worker
 * holds its own reference to the state, so the state can outlive the client object.
 */
#include "platform/images/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vorn::images {

namespace {

// One request from queue to callback. curl keeps its address, so it stays on the heap and only the
// unique_ptr moves. The two curl pointers are freed by the worker, not by a destructor.
struct Transfer {
    HttpClient::TransferId id = 0;
    std::string url;
    HttpClient::Callback done;
    std::string body;
    std::size_t maxBodyBytes = 0;
    bool tooLarge = false;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
};

// Refuses a chunk that would pass the limit: with 90 of 100 bytes received, a chunk of 16 is
// dropped whole. This also catches bodies whose length was not announced or that grow when
// decoded.
std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (t->body.size() + n > t->maxBodyBytes) {
        t->tooLarge = true;
        return 0; // ends the transfer with a write error
    }
    t->body.append(data, n);
    return n;
}

HttpClient::Response::Failure failureFor(CURLcode code, bool tooLarge) {
    using F = HttpClient::Response::Failure;
    // Checked before the code, because a transfer stopped by receive() reports a write error and
    // would otherwise count as Other.
    if (tooLarge || code == CURLE_FILESIZE_EXCEEDED) return F::TooLarge;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return F::Timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return F::Unreachable;
    default:
        return F::Other;
    }
}

} // namespace

// Shared by the client and the worker. The config and the multi handle are set before the thread
// starts, so the worker reads them without the lock.
struct HttpClient::State {
    Config config;
    CURLM* multi = nullptr;
    std::thread worker;

    mutable std::mutex mutex;
    bool stopping = false;
    TransferId nextId = 1;
    std::deque<std::unique_ptr<Transfer>> normal;
    std::deque<std::unique_ptr<Transfer>> low;
    std::vector<TransferId> cancelled;  // running transfers to stop, for the worker
    std::vector<TransferId> runningIds; // what the worker runs, for cancel() to tell apart
    // Atomic so that runningCount() can read it without the mutex.
    std::atomic<std::size_t> running{0};

    // The handle outlives the worker: wakeup calls may still reach it while the worker ends.
    ~State() { curl_multi_cleanup(multi); }
    void run();
    void configure(Transfer& t) const;
};

// Needs t.easy to be set. Runs on the worker without the lock.
void HttpClient::State::configure(Transfer& t) const {
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same protocols, so a server cannot send the transfer on to a file:
    // URL.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, config.maxRedirects);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, config.connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, config.totalTimeoutMs);
    // Less than one byte per second for the idle time ends the transfer, which is reported as a
    // timeout.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, config.idleTimeoutSeconds);
    // Keeps curl from using signals for timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_USERAGENT, "VornMedia");
    // Stops a transfer early when the announced length is too large; receive() covers the rest.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(config.maxBodyBytes));
    // curl does not copy the list, so it must live until the easy handle is cleaned up.
    t.headers =
        curl_slist_append(nullptr, "Accept: image/avif,image/webp,image/png,image/jpeg,image/*;q=0.8");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
}

void HttpClient::State::run() {
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;
    // Takes a transfer out of curl and the bookkeeping and hands it to the caller, who runs its
    // callback or drops it. The handle leaves the multi handle before its cleanup, and the headers
    // go last. It locks the mutex itself, so callers must not hold it.
    auto finish = [&](CURL* easy) {
        auto it = active.find(easy);
        std::unique_ptr<Transfer> t = std::move(it->second);
        active.erase(it);
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        curl_slist_free_all(t->headers);
        std::lock_guard lock(mutex);
        std::erase(runningIds, t->id);
        running = active.size();
        return t;
    };
    while (true) {
        std::vector<TransferId> stop;
        std::vector<std::unique_ptr<Transfer>> starting;
        {
            std::lock_guard lock(mutex);
            if (stopping) break;
            // Taken out under the lock and handled after it, since finish() locks again.
            stop.swap(cancelled);
        }
        for (TransferId id : stop) {
            auto it = std::find_if(active.begin(), active.end(),
                                   [id](const auto& a) { return a.second->id == id; });
            // The returned transfer is dropped here, so its callback is destroyed without being
            // called.
            if (it != active.end()) finish(it->first);
        }
        {
            std::lock_guard lock(mutex);
            // With four slots and three active transfers, one more starts. The lower bound of 1
            // keeps the queues moving when the config says zero or less.
            while (active.size() + starting.size() <
                       static_cast<std::size_t>(std::max(1, config.maxTransfers)) &&
                   (!normal.empty() || !low.empty())) {
                // Low priority waits until the normal queue is empty; within a queue the oldest
                // goes first.
                auto& from = normal.empty() ? low : normal;
                // Recorded under the same lock that takes it off the queue, so cancel() always
                // finds a pending id in one place or the other.
                runningIds.push_back(from.front()->id);
                starting.push_back(std::move(from.front()));
                from.pop_front();
            }
        }
        for (auto& t : starting) {
            t->easy = curl_easy_init();
            t->maxBodyBytes = config.maxBodyBytes;
            if (!t->easy) {
                std::lock_guard lock(mutex);
                std::erase(runningIds, t->id);
                continue; // no handle: the transfer is dropped, as if cancelled
            }
            configure(*t);
            curl_multi_add_handle(multi, t->easy);
            CURL* easy = t->easy;
            active.emplace(easy, std::move(t));
        }
        running = active.size();

        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        std::vector<std::pair<std::unique_ptr<Transfer>, Response>> done;
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            // The code and the status are read before finish(), which invalidates the message and
            // frees the handle.
            const CURLcode code = msg->data.result;
            Response response;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
            auto t = finish(easy);
            // An HTTP error such as 404 also ends with CURLE_OK: the callback gets its status and
            // body, and must check the status itself.
            if (code == CURLE_OK) {
                response.body = std::move(t->body);
            } else {
                response.failure = failureFor(code, t->tooLarge);
                response.message = t->tooLarge ? "response too large" : curl_easy_strerror(code);
            }
            done.emplace_back(std::move(t), std::move(response));
        }
        for (auto& [t, response] : done) {
            {
                // Checked before every callback, since an earlier one may have destroyed the
                // client. The lock is released before the call, so a callback can start or cancel
                // transfers.
                std::lock_guard lock(mutex);
                if (stopping) break;
            }
            if (t->done) t->done(std::move(response));
        }
        if (!done.empty()) continue; // slots were freed: start waiting transfers at once
        // Sleeps until there is network activity, a wakeup or a second has passed. A wakeup sent
        // before the poll is not lost; it makes the next poll return at once.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Reached when stopping: transfers still running are freed without their callbacks being
    // called.
    for (auto& [easy, t] : active) {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        curl_slist_free_all(t->headers);
    }
    active.clear();
    running = 0;
}

HttpClient::HttpClient(Config config) : state(std::make_shared<State>()) {
    static std::once_flag curlReady;
    // Global setup must happen once per process and before any other curl call, however many
    // clients are created.
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    state->config = config;
    state->multi = curl_multi_init();
    // The thread starts last, once all it reads is in place, and its captured copy keeps the state
    // alive.
    state->worker = std::thread([s = state] { s->run(); });
}

// Queued transfers are dropped without their callbacks. On any other thread than the worker, this
// waits for the worker to end, including a callback that is still running.
HttpClient::~HttpClient() {
    {
        std::lock_guard lock(state->mutex);
        state->stopping = true;
        state->normal.clear();
        state->low.clear();
    }
    curl_multi_wakeup(state->multi);
    // The last owner may be a callback on the transfer thread itself; that thread then ends on
    // its own after the callback, holding the state until it does.
    if (state->worker.get_id() == std::this_thread::get_id())
        state->worker.detach();
    else
        state->worker.join();
}

// Ids count up from 1 and are not reused. The callback runs on the worker thread and may do so
// before this returns.
HttpClient::TransferId HttpClient::start(std::string url, Priority priority, Callback done) {
    auto t = std::make_unique<Transfer>();
    t->url = std::move(url);
    t->done = std::move(done);
    TransferId id;
    {
        std::lock_guard lock(state->mutex);
        id = t->id = state->nextId++;
        (priority == Priority::Low ? state->low : state->normal).push_back(std::move(t));
    }
    curl_multi_wakeup(state->multi);
    return id;
}

// A waiting transfer is removed at once. A running one belongs to the worker, so only its id is
// passed on and the worker is woken to stop it. Unknown or finished ids are ignored.
void HttpClient::cancel(TransferId id) {
    {
        std::lock_guard lock(state->mutex);
        for (auto* queue : {&state->normal, &state->low}) {
            auto it = std::find_if(queue->begin(), queue->end(), [id](const auto& t) { return t->id == id; });
            if (it != queue->end()) {
                queue->erase(it);
                return;
            }
        }
        if (std::find(state->runningIds.begin(), state->runningIds.end(), id) == state->runningIds.end())
            return;
        state->cancelled.push_back(id);
    }
    curl_multi_wakeup(state->multi);
}

// Moves a waiting transfer to the end of the normal queue; running ones are unaffected. No wakeup
// is needed, because only the order of waiting changes.
void HttpClient::raisePriority(TransferId id) {
    std::lock_guard lock(state->mutex);
    auto& low = state->low;
    auto it = std::find_if(low.begin(), low.end(), [id](const auto& t) { return t->id == id; });
    if (it == low.end()) return;
    state->normal.push_back(std::move(*it));
    low.erase(it);
}

std::size_t HttpClient::runningCount() const {
    return state->running.load();
}

// Counts queued transfers of both priorities, not those that already have a slot.
std::size_t HttpClient::waitingCount() const {
    std::lock_guard lock(state->mutex);
    return state->normal.size() + state->low.size();
}

} // namespace vorn::images

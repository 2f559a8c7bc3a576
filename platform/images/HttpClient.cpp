/*
 * Runs HTTP transfers on one worker thread around a libcurl multi handle. Other threads change
 * queues and flags in the shared state under its mutex and wake the worker, which alone touches
 * the easy handles. A transfer moves from a waiting queue to the worker's active map and on to its
 * callback, or back to the low queue when a normal one takes its slot. Each round of the worker
 * stops cancelled transfers, schedules, starts, lets curl work and delivers results before it
 * sleeps.
 */
#include "platform/images/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vorn::images {

namespace {

// Stays at one heap address while its ownership moves between queue, worker and result list,
// because curl and the running map hold plain pointers to it.
struct Transfer {
    HttpClient::TransferId id = 0;
    std::string url;
    std::string host;
    bool low = false; // guarded by the state's mutex
    HttpClient::Callback done;
    std::string body;
    std::size_t maxBodyBytes = 0;
    bool tooLarge = false;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
};

// Counts the bytes as they come, so it also stops a body whose size was not announced. The limit
// itself is allowed: at 100, a body of 90 bytes takes 10 more but not 11.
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

// The flag is looked at first because a body cut off by receive() comes back as a write error,
// which would otherwise end up as Other.
HttpClient::Response::Failure failureFor(CURLcode code, bool tooLarge) {
    using F = HttpClient::Response::Failure;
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

// The easy handle must be out of the multi handle by now. The headers go after it, since curl uses
// the list without copying it. Cleared pointers make a second call harmless.
void release(Transfer& t) {
    if (t.easy) curl_easy_cleanup(t.easy);
    curl_slist_free_all(t.headers);
    t.easy = nullptr;
    t.headers = nullptr;
}

} // namespace

// The key for the per-host limit: scheme, host and port in lower case. An authority of me@Host:81
// is kept as host:81. URLs without "://" get an empty key and so share one limit.
std::string HttpClient::hostOf(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    const auto start = scheme + 3;
    std::string authority = url.substr(start, url.find_first_of("/?#", start) - start);
    if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    std::string out = url.substr(0, start) + authority;
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Shared by the client and the worker thread. The config and the multi handle are set before the
// thread starts and then only read, so they need no lock.
struct HttpClient::State {
    Config config;
    CURLM* multi = nullptr;
    std::thread worker;

    mutable std::mutex mutex;
    bool stopping = false;
    bool held = false;
    // Something the schedule depends on changed since it last ran.
    bool changed = true;
    // Ids grow with each start(), and schedule() relies on that to tell the later of two
    // transfers.
    TransferId nextId = 1;
    std::deque<std::unique_ptr<Transfer>> normal;
    std::deque<std::unique_ptr<Transfer>> low;
    std::vector<TransferId> cancelled; // running transfers to stop, for the worker
    // What the worker runs, for cancel() and raisePriority() to find; the worker owns them.
    std::unordered_map<TransferId, Transfer*> running;
    // Written by the worker only; atomic so that runningCount() needs no lock.
    std::atomic<std::size_t> runningNow{0};

    // The handle outlives the worker: wakeup calls may still reach it while the worker ends.
    ~State() { curl_multi_cleanup(multi); }
    void run();
    void configure(Transfer& t) const;
    // Under the mutex: takes the transfers that may start now, and the low ones they displace.
    void schedule(std::vector<std::unique_ptr<Transfer>>& starting, std::vector<TransferId>& displaced);
    std::size_t toHost(const std::string& host) const;
};

void HttpClient::State::configure(Transfer& t) const {
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
    // Redirects are held to the same two schemes as the first URL.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, config.maxRedirects);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, config.connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, config.totalTimeoutMs);
    // Less than one byte a second over the idle time ends the transfer, so a stalled one need not
    // last until the total timeout.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, config.idleTimeoutSeconds);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_USERAGENT, "VornMedia");
    // Ends the transfer early when the server announces a larger body; receive() covers the sizes
    // not known in advance.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(config.maxBodyBytes));
    t.headers =
        curl_slist_append(nullptr, "Accept: image/avif,image/webp,image/png,image/jpeg,image/*;q=0.8");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
}

// Needs the mutex. It also counts transfers that schedule() has just taken and the worker has not
// started yet.
std::size_t HttpClient::State::toHost(const std::string& host) const {
    return static_cast<std::size_t>(
        std::count_if(running.begin(), running.end(), [&](const auto& r) { return r.second->host == host; }));
}

void HttpClient::State::schedule(std::vector<std::unique_ptr<Transfer>>& starting,
                                 std::vector<TransferId>& displaced) {
    // Limits below 1 are raised to 1, since with 0 nothing would ever start.
    const std::size_t total = static_cast<std::size_t>(std::max(1, config.maxTransfers));
    const std::size_t perHost = std::min(total, static_cast<std::size_t>(std::max(1, config.maxPerHost)));
    // The pointer is read before the move empties the queue slot. Entering it in running at once
    // makes the next choice count it.
    auto take = [&](std::deque<std::unique_ptr<Transfer>>& queue, std::size_t at) {
        Transfer* t = queue[at].get();
        running.emplace(t->id, t);
        starting.push_back(std::move(queue[at]));
        queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(at));
    };
    // The first waiting transfer of a queue whose host has a slot, if any.
    auto next = [&](const std::deque<std::unique_ptr<Transfer>>& queue) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < queue.size(); ++i)
            if (toHost(queue[i]->host) < perHost) return i;
        return std::nullopt;
    };
    // With 4 slots, 2 per host, three normal transfers for one host and a low one for another, two
    // normal ones start, the third is passed over and the low one starts as well.
    while (running.size() < total) {
        if (auto i = next(normal)) {
            take(normal, *i);
        } else if (auto j = next(low)) {
            take(low, *j);
        } else {
            break;
        }
    }
    // Normal transfers still waiting take the slots of running low ones: the latest started of the
    // same host when that host is full, else the latest started of any host.
    for (std::size_t i = 0; i < normal.size();) {
        // When the host itself is full, stopping a transfer of another host would not help.
        // Otherwise, with 2 slots held by low transfers 5 and 7 and normal 9 waiting for a third
        // host, 7 gives way.
        const bool hostFull = toHost(normal[i]->host) >= perHost;
        Transfer* victim = nullptr;
        for (const auto& [id, t] : running) {
            const bool fits = hostFull ? t->host == normal[i]->host : running.size() >= total;
            if (t->low && fits && std::find(displaced.begin(), displaced.end(), id) == displaced.end() &&
                (!victim || t->id > victim->id))
                victim = t;
        }
        if (!victim) {
            ++i;
            continue;
        }
        displaced.push_back(victim->id);
        running.erase(victim->id);
        // The index stays as it is, because take() removes this element and the next one moves
        // into its place.
        take(normal, i);
    }
}

void HttpClient::State::run() {
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;
    // Takes a running transfer off the multi handle; the caller says what becomes of it.
    auto detach = [&](CURL* easy) {
        // The handle must be in active. It leaves the multi handle before release() frees it; a
        // caller that ignores the result destroys the transfer and its callback.
        auto it = active.find(easy);
        std::unique_ptr<Transfer> t = std::move(it->second);
        active.erase(it);
        curl_multi_remove_handle(multi, easy);
        release(*t);
        return t;
    };
    auto findActive = [&](TransferId id) {
        return std::find_if(active.begin(), active.end(), [id](const auto& a) { return a.second->id == id; });
    };
    while (true) {
        std::vector<TransferId> stop;
        std::vector<TransferId> displaced;
        std::vector<std::unique_ptr<Transfer>> starting;
        {
            std::lock_guard lock(mutex);
            if (stopping) break;
            stop.swap(cancelled);
            // The pointers leave the map before the transfers are destroyed below, so
            // raisePriority() cannot reach a dead one.
            for (TransferId id : stop)
                running.erase(id);
        }
        for (TransferId id : stop)
            if (auto it = findActive(id); it != active.end()) detach(it->first);
        {
            // Displaced transfers wait again before the lock opens, so a cancel always finds them.
            std::lock_guard lock(mutex);
            // While held, the flag stays set, so the schedule runs as soon as the hold ends.
            // Transfers already running go on.
            if (!held && changed) {
                changed = false;
                schedule(starting, displaced);
            }
            for (TransferId id : displaced) {
                auto it = findActive(id);
                if (it == active.end()) continue;
                auto t = detach(it->first);
                // The next start fetches the body from its beginning, so the part received so far
                // must not stay in front of it.
                t->body.clear();
                t->tooLarge = false;
                low.push_front(std::move(t)); // first of the low ones again
            }
        }

        std::vector<std::pair<std::unique_ptr<Transfer>, Response>> done;
        for (auto& t : starting) {
            t->maxBodyBytes = config.maxBodyBytes;
            const bool refused = config.failHandle && config.failHandle();
            t->easy = refused ? nullptr : curl_easy_init();
            if (t->easy) {
                configure(*t);
                if (curl_multi_add_handle(multi, t->easy) == CURLM_OK) {
                    CURL* easy = t->easy;
                    active.emplace(easy, std::move(t));
                    continue;
                }
            }
            // No handle: the transfer ends here, with an error, rather than never.
            release(*t);
            {
                std::lock_guard lock(mutex);
                running.erase(t->id);
            }
            Response response;
            response.failure = Response::Failure::Local;
            response.message = "cannot set up the transfer";
            done.emplace_back(std::move(t), std::move(response));
        }
        runningNow = active.size();

        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            // The message is no longer valid once detach() removes the handle, so the code and the
            // status are read before that.
            const CURLcode code = msg->data.result;
            Response response;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
            auto t = detach(easy);
            {
                std::lock_guard lock(mutex);
                running.erase(t->id);
            }
            // An HTTP error status is not a curl error: a complete 404 answer comes this way, with
            // its status and body.
            if (code == CURLE_OK) {
                response.body = std::move(t->body);
            } else {
                response.failure = failureFor(code, t->tooLarge);
                response.message = t->tooLarge ? "response too large" : curl_easy_strerror(code);
            }
            done.emplace_back(std::move(t), std::move(response));
        }
        runningNow = active.size();
        if (!done.empty()) {
            std::lock_guard lock(mutex);
            changed = true; // slots were freed
        }
        // Callbacks run on this thread without the lock, so they may call start() or cancel(), but
        // a slow one holds up all transfers. Results still left when the client is being destroyed
        // are dropped.
        for (auto& [t, response] : done) {
            {
                std::lock_guard lock(mutex);
                if (stopping) break;
            }
            if (t->done) t->done(std::move(response));
        }
        if (!done.empty()) continue; // slots were freed: start waiting transfers at once
        // Sleeps until there is network activity, a curl timeout, a wakeup or a second has passed.
        // A wakeup sent just before the sleep still ends it, so a new request is not left waiting.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Transfers still running at the end are released without their callbacks.
    for (auto& [easy, t] : active) {
        curl_multi_remove_handle(multi, easy);
        release(*t);
    }
    active.clear();
    runningNow = 0;
}

HttpClient::HttpClient(Config config) : state(std::make_shared<State>()) {
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    state->config = std::move(config);
    state->multi = curl_multi_init();
    // Started last, since run() uses the config and the multi handle at once. The thread's own
    // copy of the pointer keeps the state alive until run() returns.
    state->worker = std::thread([s = state] { s->run(); });
}

// Waiting transfers are dropped without their callbacks. Once the join returns, no callback can
// run any more.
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

// The worker may take the transfer as soon as the lock opens, so the callback can run before the
// caller has the id. A bad URL is not refused here; its failure comes through the callback.
HttpClient::TransferId HttpClient::start(std::string url, Priority priority, Callback done) {
    auto t = std::make_unique<Transfer>();
    t->host = hostOf(url);
    t->url = std::move(url);
    t->low = priority == Priority::Low;
    t->done = std::move(done);
    TransferId id;
    {
        std::lock_guard lock(state->mutex);
        id = t->id = state->nextId++;
        (t->low ? state->low : state->normal).push_back(std::move(t));
        state->changed = true;
    }
    curl_multi_wakeup(state->multi);
    return id;
}

// A waiting transfer is destroyed here. A running one is only listed for the worker, because its
// handle may not be touched from another thread.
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
        // Unknown and finished ids are ignored. The callback of a transfer that has just finished
        // may still be on its way.
        if (!state->running.count(id)) return;
        state->cancelled.push_back(id);
        state->changed = true;
    }
    curl_multi_wakeup(state->multi);
}

void HttpClient::raisePriority(TransferId id) {
    {
        std::lock_guard lock(state->mutex);
        state->changed = true;
        if (auto r = state->running.find(id); r != state->running.end()) {
            r->second->low = false; // no longer gives its slot away
            return;
        }
        auto& low = state->low;
        auto it = std::find_if(low.begin(), low.end(), [id](const auto& t) { return t->id == id; });
        if (it == low.end()) return;
        (*it)->low = false;
        // Joins the end of the normal queue, behind those already waiting there.
        state->normal.push_back(std::move(*it));
        low.erase(it);
    }
    curl_multi_wakeup(state->multi); // it may take a low one's slot now
}

void HttpClient::hold(bool held) {
    {
        std::lock_guard lock(state->mutex);
        state->held = held;
        state->changed = true;
    }
    curl_multi_wakeup(state->multi);
}

// The number as of the worker's last update, so a transfer just started or cancelled may not show
// yet.
std::size_t HttpClient::runningCount() const {
    return state->runningNow.load();
}

// Includes low transfers that lost their slot and wait again.
std::size_t HttpClient::waitingCount() const {
    std::lock_guard lock(state->mutex);
    return state->normal.size() + state->low.size();
}

} // namespace vorn::images

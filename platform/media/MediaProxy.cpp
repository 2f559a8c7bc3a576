#include "platform/media/MediaProxy.h"

#include "platform/media/HlsPlaylist.h"

#include <curl/curl.h>
#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string_view>

namespace vorn::media {

namespace {

// How much of a stream waits here for libVLC before the origin is paused, and when it goes on.
constexpr std::size_t pauseAbove = std::size_t{4} << 20;
constexpr std::size_t resumeBelow = std::size_t{1} << 20;
// Playlists are read whole to be rewritten; anything larger is no playlist worth playing.
constexpr std::size_t playlistLimit = std::size_t{16} << 20;
constexpr std::size_t blockSize = std::size_t{256} << 10;
constexpr std::size_t rememberedUrls = 1024;

// Response headers that tell libVLC what it reads; the rest stay with the origin.
constexpr const char* passedHeaders[] = {"Content-Type",  "Content-Range", "Accept-Ranges",
                                         "Last-Modified", "ETag",          "Content-Encoding"};

constexpr char base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string base64url(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::uint32_t bits = 0;
    int count = 0;
    for (unsigned char c : bytes) {
        bits = bits << 8 | c;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += base64Digits[bits >> count & 63];
        }
    }
    if (count > 0) out += base64Digits[bits << (6 - count) & 63];
    return out;
}

std::optional<std::string> unbase64url(std::string_view text) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const char* digit = std::strchr(base64Digits, c);
        if (!digit || c == '\0') return std::nullopt;
        bits = bits << 6 | static_cast<std::uint32_t>(digit - base64Digits);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>(bits >> count & 255);
        }
    }
    return out;
}

std::optional<std::string> makeSecret() {
    std::array<unsigned char, 16> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got < bytes.size()) {
        std::ifstream urandom("/dev/urandom", std::ios::binary);
        if (!urandom.read(reinterpret_cast<char*>(bytes.data()), bytes.size())) return std::nullopt;
    }
    std::string hex;
    for (unsigned char b : bytes) {
        hex += "0123456789abcdef"[b >> 4];
        hex += "0123456789abcdef"[b & 15];
    }
    return hex;
}

// Compares without stopping at the first difference, so the time taken tells nothing.
bool sameSecret(std::string_view given, std::string_view secret) {
    if (given.size() != secret.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < secret.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return difference == 0;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool isHttpUrl(std::string_view url) {
    return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
}

// Paths that need no proxying to be refused.
constexpr const char* refusedPath = "-/refused";

// An http(s) URL as its origin ("https://cdn.example:8443") and the rest (path and query, the
// fragment left out); none for anything else.
std::optional<std::pair<std::string, std::string>> splitOrigin(std::string_view url) {
    if (!isHttpUrl(url)) return std::nullopt;
    const auto authority = url.find("://") + 3;
    auto end = url.find_first_of("/?#", authority);
    if (end == std::string_view::npos) end = url.size();
    if (end == authority) return std::nullopt;
    std::string rest(url.substr(end, url.find('#', end) - end));
    if (!rest.starts_with('/')) rest.insert(0, "/");
    return std::pair{std::string(url.substr(0, end)), std::move(rest)};
}

// One request as libVLC sent it: the whole of its target, before the server took it apart.
struct Incoming {
    std::string target;
    bool announced = false;
};

struct Request {
    bool head = false;
    std::optional<std::string> range;
    std::optional<std::string> clientAgent;
};

} // namespace

struct MediaProxy::Service {
    RequestHeaders headers;
    std::string secret;
    std::string origin; // "http://127.0.0.1:PORT/" followed by the secret and "/"
    MHD_Daemon* daemon = nullptr;
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    std::set<CURLM*> transfers;          // running, to be woken when the service stops
    std::set<std::string> playlists;     // origin URLs whose bodies were playlists
    mutable std::set<std::string> named; // URLs handed out by localUrl
    std::map<std::string, bool> outcomes;

    bool isPlaylist(const std::string& url) const {
        std::lock_guard lock(mutex);
        return playlists.contains(url);
    }
    void rememberPlaylist(const std::string& url) {
        std::lock_guard lock(mutex);
        if (playlists.size() >= rememberedUrls) playlists.clear();
        playlists.insert(url);
    }
    void recordOutcome(const std::string& url, bool success) {
        std::lock_guard lock(mutex);
        if (named.contains(url)) outcomes[url] = success;
    }

    // The local URL of an http(s) URL: the secret, the URL's origin in base64url, then its path
    // and query as they are. A reference that the player resolves against a local URL (a
    // manifest's relative segment names) so stays with the proxy and the same origin.
    std::string localUrl(const std::string& url) const {
        auto parts = splitOrigin(url);
        if (!parts) return origin + refusedPath;
        return origin + base64url(parts->first) + parts->second;
    }
};

namespace {

using Service = MediaProxy::Service;

// One request to the origin, driven by the connection thread that answers libVLC: the body
// waits in a buffer until libVLC reads it.
class Transfer {
public:
    Transfer(Service& service, const std::string& url, const Request& request) : service(service) {
        easy = curl_easy_init();
        multi = curl_multi_init();
        if (!easy || !multi) {
            done = true;
            return;
        }
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 20L);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(blockSize));
        curl_easy_setopt(easy, CURLOPT_SHARE, service.share);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onData);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        if (request.head) curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);

        bool agentGiven = false;
        for (const auto& [name, value] : service.headers) {
            if (startsWithNoCase(name, "user-agent") && name.size() == 10) {
                curl_easy_setopt(easy, CURLOPT_USERAGENT, value.c_str());
                agentGiven = true;
            } else if (startsWithNoCase(name, "referer") && name.size() == 7) {
                curl_easy_setopt(easy, CURLOPT_REFERER, value.c_str());
            } else {
                // "Name:" alone would take the header away; "Name;" sends it empty.
                add(value.empty() ? name + ";" : name + ": " + value);
            }
        }
        if (!agentGiven && request.clientAgent)
            curl_easy_setopt(easy, CURLOPT_USERAGENT, request.clientAgent->c_str());
        if (request.range) add("Range: " + *request.range);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);

        std::lock_guard lock(service.mutex);
        if (service.stopping) {
            done = true;
            return;
        }
        service.transfers.insert(multi);
        curl_multi_add_handle(multi, easy);
    }

    ~Transfer() {
        {
            std::lock_guard lock(service.mutex);
            service.transfers.erase(multi);
        }
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        curl_slist_free_all(headerList);
    }

    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Runs the transfer until `enough` holds or it ends; false when the service stopped first.
    bool runUntil(const std::function<bool()>& enough) {
        while (!enough() && !done) {
            if (service.stopping) return false;
            if (paused && (keepAll || buffered() < resumeBelow)) {
                paused = false;
                curl_easy_pause(easy, CURLPAUSE_CONT);
                continue;
            }
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                done = true;
                result = CURLE_FAILED_INIT;
                break;
            }
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                done = true;
                result = message->data.result;
            }
            if (enough() || done) break;
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        return true;
    }

    bool waitForResponse() {
        return runUntil([this] { return bodyStarted; }) && (bodyStarted || (done && result == CURLE_OK));
    }
    bool readAll() {
        keepAll = true;
        return runUntil([] { return false; }) && result == CURLE_OK;
    }

    long status() const {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }
    std::string effectiveUrl() const {
        char* url = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
        return url ? url : "";
    }
    // The body's length as the origin gave it; none when it did not.
    std::optional<std::uint64_t> contentLength() const {
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length < 0) return std::nullopt;
        return static_cast<std::uint64_t>(length);
    }
    const std::vector<std::pair<std::string, std::string>>& responseHeaders() const { return received; }
    std::optional<std::string> responseHeader(std::string_view name) const {
        for (const auto& [key, value] : received)
            if (key.size() == name.size() && startsWithNoCase(key, lowercase(name))) return value;
        return std::nullopt;
    }

    std::size_t buffered() const { return data.size() - head; }
    std::string_view peek() const { return std::string_view(data).substr(head); }

    ssize_t read(char* out, std::size_t max) {
        if (!runUntil([this] { return buffered() > 0; })) return MHD_CONTENT_READER_END_WITH_ERROR;
        if (buffered() == 0)
            return result == CURLE_OK ? MHD_CONTENT_READER_END_OF_STREAM : MHD_CONTENT_READER_END_WITH_ERROR;
        const std::size_t n = std::min(max, buffered());
        std::memcpy(out, data.data() + head, n);
        head += n;
        if (head == data.size()) {
            data.clear();
            head = 0;
        } else if (head > resumeBelow) {
            data.erase(0, head);
            head = 0;
        }
        return static_cast<ssize_t>(n);
    }

private:
    static std::string lowercase(std::string_view s) {
        std::string out(s);
        for (char& c : out)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    }

    void add(const std::string& line) { headerList = curl_slist_append(headerList, line.c_str()); }

    // Headers of the latest response only: those of redirects that were followed are dropped.
    static std::size_t onHeader(char* bytes, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        std::string_view line(bytes, size * count);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.starts_with("HTTP/")) {
            self->received.clear();
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            self->received.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        }
        return size * count;
    }

    static std::size_t onData(char* bytes, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        self->bodyStarted = true;
        if (self->keepAll) {
            if (self->buffered() + n > playlistLimit) return 0; // ends the transfer with an error
        } else if (self->buffered() >= pauseAbove) {
            self->paused = true;
            return CURL_WRITEFUNC_PAUSE; // the same bytes come again once resumed
        }
        self->data.append(bytes, n);
        return n;
    }

    Service& service;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headerList = nullptr;
    std::vector<std::pair<std::string, std::string>> received;
    std::string data;
    std::size_t head = 0;
    bool bodyStarted = false;
    bool paused = false;
    bool keepAll = false;
    bool done = false;
    CURLcode result = CURLE_OK;
};

MHD_Result respond(MHD_Connection* connection, unsigned status, const std::string& body = {},
                   const std::optional<std::string>& type = std::nullopt) {
    MHD_Response* response =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    if (type) MHD_add_response_header(response, "Content-Type", type->c_str());
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

std::optional<std::string> requestHeader(MHD_Connection* connection, const char* name) {
    const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    if (!value) return std::nullopt;
    return std::string(value);
}

ssize_t readBody(void* transfer, std::uint64_t, char* out, std::size_t max) {
    try {
        return static_cast<Transfer*>(transfer)->read(out, max);
    } catch (...) {
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }
}

void endBody(void* transfer) {
    std::unique_ptr<Transfer> owned(static_cast<Transfer*>(transfer)); // the response's since it was made
}

// Whether a 206 answer holds the whole body ("bytes 0-99/100").
bool isWholeRange(const std::string& contentRange) {
    unsigned long long first = 0, last = 0, total = 0;
    char tail = 0;
    return std::sscanf(contentRange.c_str(), "bytes %llu-%llu/%llu%c", &first, &last, &total, &tail) == 3 &&
           first == 0 && last + 1 == total;
}

MHD_Result answerPlaylist(Service& service, MHD_Connection* connection, const std::string& url,
                          std::unique_ptr<Transfer> transfer, const Request& request) {
    // A playlist asked for in part is sent whole: its rewritten bytes are not the origin's.
    const bool whole =
        transfer->status() == 200 || isWholeRange(transfer->responseHeader("Content-Range").value_or(""));
    if (!whole) {
        Request whole = request;
        whole.range.reset();
        transfer = std::make_unique<Transfer>(service, url, whole);
        if (!transfer->waitForResponse() || transfer->status() != 200) return respond(connection, 502);
    }
    if (!transfer->readAll() || !HlsPlaylist::recognise(transfer->peek())) return respond(connection, 502);
    service.rememberPlaylist(url);
    const std::string base = transfer->effectiveUrl();
    const std::string body =
        HlsPlaylist::rewrite(transfer->peek(), base.empty() ? url : base,
                             [&](const std::string& absolute) { return service.localUrl(absolute); });
    return respond(connection, 200, body,
                   transfer->responseHeader("Content-Type").value_or("application/vnd.apple.mpegurl"));
}

MHD_Result answer(Service& service, MHD_Connection* connection, std::string_view target,
                  std::string_view method) {
    // "/" secret "/" the origin in base64url, then the origin's path and query; anything else is
    // not there.
    if (!target.starts_with('/')) return respond(connection, 404);
    target.remove_prefix(1);
    auto slash = target.find('/');
    if (slash == std::string_view::npos || !sameSecret(target.substr(0, slash), service.secret))
        return respond(connection, 404);
    target.remove_prefix(slash + 1);
    Request request;
    request.head = method == "HEAD";
    if (!request.head && method != "GET") return respond(connection, 405);
    slash = target.find_first_of("/?");
    const auto origin = unbase64url(target.substr(0, slash));
    if (!origin || !splitOrigin(*origin) || splitOrigin(*origin)->first != *origin)
        return respond(connection, 403);
    std::string rest(slash == std::string_view::npos ? std::string_view("/") : target.substr(slash));
    if (!rest.starts_with('/')) rest.insert(0, "/");
    const std::string url = *origin + rest;

    request.clientAgent = requestHeader(connection, "User-Agent");
    // A playlist is always fetched whole, whatever part of it was asked for.
    if (!service.isPlaylist(url)) request.range = requestHeader(connection, "Range");

    auto transfer = std::make_unique<Transfer>(service, url, request);
    if (!transfer->waitForResponse()) {
        service.recordOutcome(url, false);
        return respond(connection, 502);
    }
    const long status = transfer->status();
    service.recordOutcome(url, status >= 200 && status < 300);
    if (status < 200 || status > 599) return respond(connection, 502);

    // A body that starts as a playlist is one, whatever the origin calls it.
    const auto contentRange = transfer->responseHeader("Content-Range");
    const bool fromStart =
        status == 200 || (status == 206 && contentRange && contentRange->starts_with("bytes 0-"));
    if (!request.head && fromStart) {
        transfer->runUntil([&] { return transfer->buffered() >= 16; });
        if (HlsPlaylist::recognise(transfer->peek()))
            return answerPlaylist(service, connection, url, std::move(transfer), request);
    }

    const auto length = transfer->contentLength();
    Transfer* body = transfer.get();
    MHD_Response* response = MHD_create_response_from_callback(length.value_or(MHD_SIZE_UNKNOWN), blockSize,
                                                               &readBody, body, &endBody);
    if (!response) return MHD_NO;
    transfer.release(); // the response owns it now
    for (const char* name : passedHeaders)
        if (auto value = body->responseHeader(name)) MHD_add_response_header(response, name, value->c_str());
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(status), response);
    MHD_destroy_response(response);
    return queued;
}

// Keeps the request's target as sent: the server unescapes the path and takes the query apart.
void* onRequestLine(void*, const char* target, MHD_Connection*) {
    try {
        return std::make_unique<Incoming>(Incoming{target ? target : ""}).release();
    } catch (...) {
        return nullptr;
    }
}

void onRequestDone(void*, MHD_Connection*, void** requestState, MHD_RequestTerminationCode) {
    std::unique_ptr<Incoming> done(static_cast<Incoming*>(*requestState));
    *requestState = nullptr;
}

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char*, const char* method, const char*,
                     const char*, std::size_t* uploadSize, void** requestState) {
    auto* incoming = static_cast<Incoming*>(*requestState);
    if (!incoming) return MHD_NO;
    // The first call only announces the request; the answer comes once the whole of it is in.
    if (!incoming->announced) {
        incoming->announced = true;
        return MHD_YES;
    }
    if (*uploadSize) {
        *uploadSize = 0; // a request body is not used
        return MHD_YES;
    }
    try {
        return answer(*static_cast<Service*>(cls), connection, incoming->target, method ? method : "");
    } catch (...) {
        return MHD_NO; // closes the connection
    }
}

// Answers go out as they are written: small writes held back for an acknowledgement (Nagle's
// rule, against libVLC's delayed acknowledgements) cost tens of milliseconds per request.
void onConnection(void*, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
    if (code != MHD_CONNECTION_NOTIFY_STARTED) return;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info) return;
    int on = 1;
    setsockopt(info->connect_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Service*>(user)->shareLocks[static_cast<std::size_t>(data)].lock();
}

void unlockShare(CURL*, curl_lock_data data, void* user) {
    static_cast<Service*>(user)->shareLocks[static_cast<std::size_t>(data)].unlock();
}

} // namespace

MediaProxy::MediaProxy(std::unique_ptr<Service> s) : service(std::move(s)) {}

std::shared_ptr<MediaProxy> MediaProxy::start(RequestHeaders headers) {
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    auto service = std::make_unique<Service>();
    auto secret = makeSecret();
    if (!secret) return nullptr;
    service->secret = *secret;
    service->headers = std::move(headers);

    // Connections, names and TLS sessions are shared by the source's requests, so segments do not
    // each pay for a new handshake.
    service->share = curl_share_init();
    if (!service->share) return nullptr;
    curl_share_setopt(service->share, CURLSHOPT_LOCKFUNC, &lockShare);
    curl_share_setopt(service->share, CURLSHOPT_UNLOCKFUNC, &unlockShare);
    curl_share_setopt(service->share, CURLSHOPT_USERDATA, service.get());
    curl_share_setopt(service->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(service->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(service->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A thread per connection: each one waits on its own transfer from the origin.
    service->daemon = MHD_start_daemon(
        MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO, 0, nullptr, nullptr,
        &onRequest, service.get(), MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_CONNECTION_TIMEOUT, 0u,
        MHD_OPTION_CONNECTION_LIMIT, 64u, MHD_OPTION_NOTIFY_CONNECTION, &onConnection, nullptr,
        MHD_OPTION_URI_LOG_CALLBACK, &onRequestLine, nullptr, MHD_OPTION_NOTIFY_COMPLETED, &onRequestDone,
        nullptr, MHD_OPTION_END);
    if (!service->daemon) {
        curl_share_cleanup(service->share);
        return nullptr;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(service->daemon, MHD_DAEMON_INFO_BIND_PORT);
    if (!info || info->port == 0) {
        MHD_stop_daemon(service->daemon);
        curl_share_cleanup(service->share);
        return nullptr;
    }
    service->origin = "http://127.0.0.1:" + std::to_string(info->port) + "/" + service->secret + "/";
    return std::make_shared<MediaProxy>(std::move(service));
}

MediaProxy::~MediaProxy() {
    service->stopping = true;
    {
        std::lock_guard lock(service->mutex);
        for (CURLM* multi : service->transfers)
            curl_multi_wakeup(multi);
    }
    MHD_stop_daemon(service->daemon);
    curl_share_cleanup(service->share);
}

bool MediaProxy::handles(const std::string& url) {
    return isHttpUrl(url);
}

std::string MediaProxy::localUrl(const std::string& url) const {
    {
        std::lock_guard lock(service->mutex);
        service->named.insert(url);
    }
    return service->localUrl(url);
}

std::optional<bool> MediaProxy::reached(const std::string& url) const {
    std::lock_guard lock(service->mutex);
    auto it = service->outcomes.find(url);
    if (it == service->outcomes.end()) return std::nullopt;
    return it->second;
}

} // namespace vorn::media

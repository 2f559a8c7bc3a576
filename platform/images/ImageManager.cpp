#include "platform/images/ImageManager.h"

#include "platform/core/Bundle.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/images/ImageDecoder.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <optional>
#include <thread>

namespace vorn::images {

// What a load needs of the decoded image, from least to most: a check that the data decodes (a
// prefetch), enough pixels to cover a size, or every pixel of the file.
struct ImageManager::Need {
    enum class Kind { Check, Target, Whole };
    Kind kind = Kind::Whole;
    PixelSize size; // for Target

    static Need of(const LoadOptions& options) {
        if (options.targetPixelSize.empty()) return {};
        return {Kind::Target, options.targetPixelSize};
    }
    Need with(const Need& other) const {
        if (kind == Kind::Whole || other.kind == Kind::Whole) return {};
        if (kind == Kind::Check) return other;
        if (other.kind == Kind::Check) return *this;
        return {Kind::Target,
                {std::max(size.width, other.size.width), std::max(size.height, other.size.height)}};
    }
    bool servedBy(const gfx::Image* image, bool whole) const {
        switch (kind) {
        case Kind::Check:
            return true;
        case Kind::Target:
            return image && (whole || PixelSize{image->pixelWidth(), image->pixelHeight()}.covers(size));
        case Kind::Whole:
            break;
        }
        return image && whole;
    }
};

struct ImageManager::Operation {
    struct Waiter {
        std::shared_ptr<LoadHandle> handle;
        Need need;
    };
    std::string key;
    double scale = 1.0;
    std::optional<std::string> filePath; // set for files, none for HTTP(S)
    // Guarded by the manager's mutex.
    bool lowPriority = false;
    std::vector<Waiter> waiters;
    HttpClient::TransferId transfer = 0;
    bool over = false; // cancelled, or its result is on its way

    Need need() const {
        Need all{Need::Kind::Check, {}};
        for (const auto& w : waiters)
            all = all.with(w.need);
        return all;
    }
};

// The bytes that decodes may hold at once. A decode takes its share before allocating and waits
// while others hold too much; what it holds goes back when it ends.
class ImageManager::Budget {
public:
    explicit Budget(std::size_t capacity) : capacity(capacity) {}

    bool acquire(std::size_t bytes) {
        if (bytes > capacity) return false;
        std::unique_lock lock(mutex);
        freed.wait(lock, [&] { return used + bytes <= capacity; });
        used += bytes;
        return true;
    }
    void release(std::size_t bytes) {
        if (bytes == 0) return;
        {
            std::lock_guard lock(mutex);
            used -= bytes;
        }
        freed.notify_all();
    }

private:
    const std::size_t capacity;
    std::mutex mutex;
    std::condition_variable freed;
    std::size_t used = 0;
};

// Threads that take work from one queue, the visible loads' work before the prefetches': a task
// waits only until some thread is free, never behind a long decode that another thread runs.
class ImageManager::Workers {
public:
    explicit Workers(int count) : state(std::make_shared<State>()) {
        for (int i = 0; i < std::max(1, count); ++i)
            threads.emplace_back([s = state] { s->run(); });
    }
    ~Workers() {
        {
            std::lock_guard lock(state->mutex);
            state->stopping = true;
        }
        state->changed.notify_all();
        // The last owner of the manager may be a task on one of these threads; that one ends on
        // its own once the task is over, holding the state until then.
        for (auto& t : threads)
            if (t.get_id() == std::this_thread::get_id())
                t.detach();
            else
                t.join();
    }
    void async(bool low, std::function<void()> task) {
        {
            std::lock_guard lock(state->mutex);
            (low ? state->low : state->normal).push_back(std::move(task));
        }
        state->changed.notify_one();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::function<void()>> normal;
        std::deque<std::function<void()>> low;
        bool stopping = false;

        void run() {
            while (true) {
                std::function<void()> task;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return stopping || !normal.empty() || !low.empty(); });
                    if (stopping) return;
                    auto& from = normal.empty() ? low : normal;
                    task = std::move(from.front());
                    from.pop_front();
                }
                task();
            }
        }
    };
    std::shared_ptr<State> state;
    std::vector<std::thread> threads;
};

namespace {

// A URL as logs may show it: no user information, query or fragment, which can carry credentials.
std::string loggable(const std::string& url) {
    std::string out = url.substr(0, url.find_first_of("?#"));
    if (auto scheme = out.find("://"); scheme != std::string::npos) {
        const auto hostStart = scheme + 3;
        const auto hostEnd = out.find('/', hostStart);
        const auto at = out.rfind('@', hostEnd == std::string::npos ? out.size() : hostEnd);
        if (at != std::string::npos && at >= hostStart) out.erase(hostStart, at + 1 - hostStart);
    }
    return out;
}

bool isPassing(LoadError::Code code) {
    using C = LoadError::Code;
    return code == C::Timeout || code == C::Network || code == C::Unavailable || code == C::Truncated;
}

LoadError::Code codeFor(HttpClient::Response::Failure failure) {
    using F = HttpClient::Response::Failure;
    switch (failure) {
    case F::Timeout:
        return LoadError::Code::Timeout;
    case F::Unreachable:
        return LoadError::Code::Network;
    case F::TooLarge:
        return LoadError::Code::TooLarge;
    case F::Local:
        return LoadError::Code::Unavailable;
    case F::None:
    case F::Other:
        break;
    }
    return LoadError::Code::Transfer;
}

LoadError::Code codeFor(ImageDecoder::Failure failure) {
    using F = ImageDecoder::Failure;
    switch (failure) {
    case F::Truncated:
        return LoadError::Code::Truncated;
    case F::TooLarge:
        return LoadError::Code::TooLarge;
    case F::None:
    case F::Unsupported:
    case F::Broken:
        break;
    }
    return LoadError::Code::BadData;
}

} // namespace

const std::shared_ptr<ImageManager>& ImageManager::shared() {
    static const std::shared_ptr<ImageManager> instance = std::make_shared<ImageManager>(Config{});
    return instance;
}

ImageManager::ImageManager(Config cfg)
    : config(std::move(cfg)), memory(config.memoryCapacityBytes),
      disk(config.diskDirectory.empty() ? core::paths::join(core::paths::cachesDirectory(), "images")
                                        : config.diskDirectory,
           config.diskCapacityBytes),
      http(std::make_unique<HttpClient>(config.http)),
      budget(std::make_unique<Budget>(config.decodeMemoryBytes)),
      workers(std::make_unique<Workers>(config.decodeThreads)),
      lookups(core::DispatchQueue::makeSerial("org.vornmedia.images.lookup")) {}

// Every queued task holds the manager, so none is left when this runs; transfer callbacks hold it
// weakly and find it gone.
ImageManager::~ImageManager() {
    http.reset();
    workers.reset();
}

std::shared_ptr<LoadHandle> ImageManager::loadImage(const std::string& url, LoadOptions options,
                                                    LoadCompletion completion) {
    if (auto parsed = core::Url::parse(url)) return loadImage(*parsed, options, std::move(completion));
    auto handle = std::make_shared<LoadHandle>(weak_from_this(), url, std::move(completion));
    post({handle}, LoadResult{nullptr, nullptr, LoadError{LoadError::Code::InvalidUrl, 0, "not a URL"},
                              CacheType::None, true, url});
    return handle;
}

std::shared_ptr<LoadHandle> ImageManager::loadImage(const core::Url& url, LoadOptions options,
                                                    LoadCompletion completion) {
    return start(url, options, Need::of(options), std::move(completion));
}

std::shared_ptr<LoadHandle> ImageManager::prefetchImage(const std::string& url, LoadCompletion completion) {
    LoadOptions options;
    options.lowPriority = true;
    auto parsed = core::Url::parse(url);
    if (!parsed) return loadImage(url, options, std::move(completion));
    return start(*parsed, options, Need{Need::Kind::Check, {}}, std::move(completion));
}

std::shared_ptr<LoadHandle> ImageManager::start(const core::Url& url, const LoadOptions& options,
                                                const Need& need, LoadCompletion completion) {
    const std::string& key = url.absoluteString();
    auto handle = std::make_shared<LoadHandle>(weak_from_this(), key, std::move(completion));
    auto refuse = [&](LoadError::Code code, const char* message) {
        post({handle}, LoadResult{nullptr, nullptr, LoadError{code, 0, message}, CacheType::None, true, key});
        return handle;
    };
    const std::string& scheme = url.scheme();
    const bool isFile = scheme.empty() || scheme == "file";
    if (!isFile && scheme != "http" && scheme != "https")
        return refuse(LoadError::Code::InvalidUrl, "unsupported scheme");
    std::shared_ptr<Operation> op;
    {
        std::lock_guard lock(mutex);
        if (!options.retryFailed && failed.count(key))
            return refuse(LoadError::Code::FailedBefore, "failed before");
        // A prefetch takes whatever is in memory; a load only an image with the pixels it needs.
        auto image = need.kind == Need::Kind::Check ? memory.find(key) : memory.find(key, need.size);
        if (image) {
            post({handle}, LoadResult{std::move(image), nullptr, std::nullopt, CacheType::Memory, true, key});
            return handle;
        }
        if (auto it = operations.find(key); it != operations.end()) {
            it->second->waiters.push_back({handle, need});
            if (!options.lowPriority && it->second->lowPriority) {
                it->second->lowPriority = false;
                if (it->second->transfer) http->raisePriority(it->second->transfer);
            }
            return handle;
        }
        op = std::make_shared<Operation>();
        op->key = key;
        op->lowPriority = options.lowPriority;
        if (isFile) {
            op->filePath = url.filePath();
            if (!op->filePath) return refuse(LoadError::Code::InvalidUrl, "not a file path");
        }
        op->scale = ImageDecoder::scaleFromName(isFile ? *op->filePath : url.path());
        op->waiters.push_back({handle, need});
        operations.emplace(key, op);
    }
    if (op->filePath)
        queue(op, [self = shared_from_this(), op] { self->readSource(op); });
    else // looked up one at a time, so that transfers start in the order the loads came
        lookups->async([self = shared_from_this(), op] { self->lookUp(op); });
    return handle;
}

bool ImageManager::hasFailed(const std::string& url) const {
    std::lock_guard lock(mutex);
    return failed.count(url) != 0;
}

std::size_t ImageManager::pendingCount() const {
    std::lock_guard lock(mutex);
    return operations.size();
}

void ImageManager::cancel(LoadHandle& handle) {
    std::lock_guard lock(mutex);
    auto it = operations.find(handle.key);
    if (it == operations.end()) return;
    auto op = it->second;
    std::erase_if(op->waiters, [&](const auto& w) { return w.handle.get() == &handle; });
    if (!op->waiters.empty()) return;
    op->over = true;
    operations.erase(it);
    if (op->transfer) http->cancel(op->transfer);
}

void ImageManager::queue(const std::shared_ptr<Operation>& op, std::function<void()> task) {
    bool low;
    {
        std::lock_guard lock(mutex);
        low = op->lowPriority;
    }
    workers->async(low, std::move(task));
}

// On the lookup queue: an HTTP(S) URL's data is read from the disk cache by a worker, or comes
// from the network.
void ImageManager::lookUp(const std::shared_ptr<Operation>& op) {
    if (!isLive(op)) return;
    if (disk.contains(op->key))
        queue(op, [self = shared_from_this(), op] { self->readSource(op); });
    else
        startTransfer(op);
}

// On a worker: a file's bytes, or the disk cache's. Read only now, so that loads waiting for a
// worker hold no data yet.
void ImageManager::readSource(const std::shared_ptr<Operation>& op) {
    if (!isLive(op)) return;
    if (op->filePath) {
        if (!core::paths::isReadableFile(*op->filePath))
            return fail(op, {LoadError::Code::NotFound, 0, "no readable file"});
        auto data = core::paths::readFile(*op->filePath, config.http.maxBodyBytes);
        if (!data) return fail(op, {LoadError::Code::TooLarge, 0, "file too large"});
        return decode(op, std::make_shared<const std::string>(std::move(*data)), CacheType::None);
    }
    if (auto cached = disk.read(op->key))
        return decode(op, std::make_shared<const std::string>(std::move(*cached)), CacheType::Disk);
    startTransfer(op); // trimmed since the lookup
}

void ImageManager::startTransfer(const std::shared_ptr<Operation>& op) {
    // Held across start, so cancel either sets over before this and no transfer begins, or runs
    // afterwards and finds the transfer's id.
    std::lock_guard lock(mutex);
    if (op->over) return;
    std::weak_ptr<ImageManager> weak = weak_from_this();
    op->transfer =
        http->start(op->key, op->lowPriority ? HttpClient::Priority::Low : HttpClient::Priority::Normal,
                    [weak, op](HttpClient::Response response) {
                        if (auto self = weak.lock()) self->transferDone(op, std::move(response));
                    });
}

// On the transfer thread.
void ImageManager::transferDone(const std::shared_ptr<Operation>& op, HttpClient::Response response) {
    if (!isLive(op)) return;
    if (response.failure != HttpClient::Response::Failure::None)
        return fail(op, {codeFor(response.failure), response.status, response.message});
    if (response.status < 200 || response.status > 299)
        return fail(
            op, {LoadError::Code::Http, response.status, "HTTP status " + std::to_string(response.status)});
    auto bytes = std::make_shared<const std::string>(std::move(response.body));
    const auto size = static_cast<std::ptrdiff_t>(bytes->size());
    countUndecoded(size);
    queue(op, [self = shared_from_this(), op, bytes, size] {
        self->decode(op, bytes, CacheType::None);
        self->countUndecoded(-size);
    });
}

void ImageManager::countUndecoded(std::ptrdiff_t bytes) {
    // Under the lock, so that the last change always decides whether transfers are held.
    std::lock_guard lock(undecodedMutex);
    undecoded = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(undecoded) + bytes);
    const bool hold = undecoded > config.maxUndecodedBytes;
    if (hold == holdingTransfers) return;
    holdingTransfers = hold;
    http->hold(hold);
}

// On a worker. Decodes to what the waiting loads need, and again for loads that joined meanwhile
// asking for more.
void ImageManager::decode(const std::shared_ptr<Operation>& op, std::shared_ptr<const std::string> data,
                          CacheType from) {
    if (!isLive(op)) return;
    if (config.willDecode) config.willDecode(op->key);
    std::optional<LoadResult> earlier;
    bool written = false;
    while (true) {
        Need need;
        {
            std::lock_guard lock(mutex);
            if (op->over) return;
            need = op->need();
        }
        ImageDecoder::Request request;
        request.scale = op->scale;
        bool keep = true;
        if (need.kind == Need::Kind::Check) {
            // Too large to keep whole for a size nobody has asked yet: checked, and left on disk.
            const auto size = ImageDecoder::sizeOf(*data);
            if (size && static_cast<long long>(size->width) * size->height > config.prefetchWholePixels) {
                keep = false;
                request.target = {1, 1};
            }
        } else if (need.kind == Need::Kind::Target) {
            request.target = need.size;
        }
        std::size_t held = 0;
        request.admit = [&](std::size_t bytes) {
            // A load cancelled while it waited for memory decodes nothing.
            if (!isLive(op) || !budget->acquire(bytes)) return false;
            held = bytes;
            return true;
        };
        ImageDecoder::Result decoded;
        if (keep || !op->filePath) decoded = ImageDecoder::decode(*data, request); // files need no check
        budget->release(held);
        if (keep && !decoded.image) {
            if (earlier) { // decoded before, for less: better that than nothing
                if (auto handles = finish(op, Outcome::Succeeded))
                    post(std::move(*handles), std::move(*earlier));
                return;
            }
            const bool damaged = decoded.failure != ImageDecoder::Failure::TooLarge;
            if (from == CacheType::Disk && damaged) { // a damaged entry: drop it and go to the source
                disk.remove(op->key);
                return startTransfer(op);
            }
            return fail(op, {codeFor(decoded.failure), 0, decoded.message});
        }
        if (!keep && !decoded.image && !op->filePath)
            return fail(op, {codeFor(decoded.failure), 0, decoded.message});
        std::shared_ptr<gfx::Image> image = keep ? decoded.image : nullptr;
        if (image) {
            image->setSource(loggable(op->key));
            memory.store(op->key, image, decoded.whole);
        }
        // Written before the completion is posted, so a load that the completion starts finds it.
        if (from == CacheType::None && !op->filePath && !written) {
            disk.write(op->key, *data);
            written = true;
        }
        LoadResult result{image, data, std::nullopt, from, true, op->key};
        bool needsMore = false;
        auto handles = finish(op, Outcome::Succeeded, [&](const Need& n) {
            needsMore = !n.servedBy(image.get(), decoded.whole);
            return !needsMore;
        });
        if (handles) return post(std::move(*handles), std::move(result));
        if (!needsMore) return; // cancelled meanwhile
        earlier = std::move(result);
    }
}

std::optional<std::vector<std::shared_ptr<LoadHandle>>>
ImageManager::finish(const std::shared_ptr<Operation>& op, Outcome outcome,
                     const std::function<bool(const Need&)>& served) {
    std::lock_guard lock(mutex);
    if (op->over) return std::nullopt;
    if (served)
        for (const auto& w : op->waiters)
            if (!served(w.need)) return std::nullopt;
    op->over = true;
    if (auto it = operations.find(op->key); it != operations.end() && it->second == op) operations.erase(it);
    if (outcome == Outcome::Failed) failed.insert(op->key);
    if (outcome == Outcome::Succeeded) failed.erase(op->key);
    std::vector<std::shared_ptr<LoadHandle>> handles;
    for (auto& w : op->waiters)
        handles.push_back(std::move(w.handle));
    op->waiters.clear();
    return handles;
}

void ImageManager::fail(const std::shared_ptr<Operation>& op, LoadError error) {
    auto handles = finish(op, isPassing(error.code) ? Outcome::Passed : Outcome::Failed);
    if (!handles) return;
    core::log::write(core::log::Level::Debug, "image load failed: %s: %s",
                     {loggable(op->key), error.message});
    post(std::move(*handles), LoadResult{nullptr, nullptr, std::move(error), CacheType::None, true, op->key});
}

bool ImageManager::isLive(const std::shared_ptr<Operation>& op) {
    // The answer may be out of date as soon as the lock is released. It only saves work; finish
    // tests the flag again and decides.
    std::lock_guard lock(mutex);
    return !op->over;
}

void ImageManager::post(std::vector<std::shared_ptr<LoadHandle>> handles, LoadResult result) {
    if (handles.empty()) return;
    // loadImage calls this with the mutex held, so the completions are left to the main queue
    // rather than run here.
    core::DispatchQueue::main().async([handles = std::move(handles), result = std::move(result)] {
        for (const auto& handle : handles)
            handle->deliver(result);
    });
}

} // namespace vorn::images

/*
 * Loads images by URL from a memory cache, a disk cache, files or HTTP, and reports the results on
 * the main queue. Overlapping loads of one key share an Operation, which goes from the serial io
 * queue, by way of the transfer thread when the network is needed, to a decode queue, and ends in
 * success or failure. The mutex guards the map of operations, the set of failed keys and the
 * changing state of each operation. Each stage first asks whether the operation is still live, so
 * a cancelled one stops at the next step.
 */
#include "platform/images/ImageManager.h"

#include "platform/core/Bundle.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/images/ImageDecoder.h"

#include <algorithm>
#include <optional>

namespace vorn::images {

// The work for one key, shared by its handles. The map holds it until it ends, while queued tasks
// and the transfer callback can keep it alive past that.
struct ImageManager::Operation {
    std::string key;
    double scale = 1.0;
    std::optional<std::string> filePath; // set for files, none for HTTP(S)
    bool lowPriority = false;
    // Guarded by the manager's mutex.
    std::vector<std::shared_ptr<LoadHandle>> handles;
    // Stays 0 until startTransfer has run, and 0 is read as nothing to cancel or raise.
    HttpClient::TransferId transfer = 0;
    bool over = false; // cancelled, or its result is on its way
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

// Passing errors do not put the key among the failed ones, so a later load tries again without
// retryFailed.
bool isPassing(LoadError::Code code) {
    return code == LoadError::Code::Timeout || code == LoadError::Code::Network;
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
    case F::None:
    case F::Other:
        break;
    }
    return LoadError::Code::Transfer;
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
      io(core::DispatchQueue::makeSerial("org.vornmedia.images.io")) {
    // At least one queue is made even when decodeThreads is 0 or less, because decodeQueue
    // dereferences the smallest and needs a list that is not empty.
    for (int i = 0; i < std::max(1, config.decodeThreads); ++i)
        decoders.push_back(core::DispatchQueue::makeSerial("org.vornmedia.images.decode"));
}

// Every queued task holds the manager, so none is left when this runs; transfer callbacks hold it
// weakly and find it gone.
ImageManager::~ImageManager() {
    http.reset();
}

std::shared_ptr<LoadHandle> ImageManager::loadImage(const std::string& url, LoadOptions options,
                                                    LoadCompletion completion) {
    if (auto parsed = core::Url::parse(url)) return loadImage(*parsed, options, std::move(completion));
    auto handle = std::make_shared<LoadHandle>(weak_from_this(), url, std::move(completion));
    post({handle}, LoadResult{nullptr, nullptr, LoadError{LoadError::Code::InvalidUrl, 0, "not a URL"},
                              CacheType::None, true, url});
    return handle;
}

// Decides under one lock between refusing, answering from memory, joining a running operation and
// starting a new one, so two simultaneous loads of a key cannot both start work. Only the load
// that made the operation reaches startOperation.
std::shared_ptr<LoadHandle> ImageManager::loadImage(const core::Url& url, LoadOptions options,
                                                    LoadCompletion completion) {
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
        // Asked before the memory cache. retryFailed skips the test but leaves the key in the set
        // until a load succeeds.
        if (!options.retryFailed && failed.count(key))
            return refuse(LoadError::Code::FailedBefore, "failed before");
        if (auto image = memory.find(key)) {
            post({handle}, LoadResult{std::move(image), nullptr, std::nullopt, CacheType::Memory, true, key});
            return handle;
        }
        if (auto it = operations.find(key); it != operations.end()) {
            it->second->handles.push_back(handle);
            // A normal load lifts a shared low-priority operation. If no transfer exists yet,
            // clearing the flag is enough, as startTransfer reads it later.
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
            // A refusal here leaves nothing behind, as the operation is not in the map yet.
            op->filePath = url.filePath();
            if (!op->filePath) return refuse(LoadError::Code::InvalidUrl, "not a file path");
        }
        op->scale = ImageDecoder::scaleFromName(isFile ? *op->filePath : url.path());
        op->handles.push_back(handle);
        operations.emplace(key, op);
    }
    startOperation(op);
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

// Takes one handle out; the operation itself stops only when the last one is gone. If it has ended
// and a new one runs under the same key, the handle is not among the new ones and nothing changes.
void ImageManager::cancel(LoadHandle& handle) {
    std::lock_guard lock(mutex);
    auto it = operations.find(handle.key);
    if (it == operations.end()) return;
    auto op = it->second;
    std::erase_if(op->handles, [&](const auto& h) { return h.get() == &handle; });
    if (!op->handles.empty()) return;
    op->over = true;
    operations.erase(it);
    if (op->transfer) http->cancel(op->transfer);
}

void ImageManager::startOperation(const std::shared_ptr<Operation>& op) {
    io->async([self = shared_from_this(), op] { self->readSource(op); });
}

// On the disk queue: a file's bytes, or the disk cache's, else the network.
void ImageManager::readSource(const std::shared_ptr<Operation>& op) {
    if (!isLive(op)) return;
    if (op->filePath) {
        if (!core::paths::isReadableFile(*op->filePath))
            return fail(op, {LoadError::Code::NotFound, 0, "no readable file"});
        auto data = core::paths::readFile(*op->filePath, config.http.maxBodyBytes);
        if (!data) return fail(op, {LoadError::Code::TooLarge, 0, "file too large"});
        auto bytes = std::make_shared<const std::string>(std::move(*data));
        decodeQueue().async(
            [self = shared_from_this(), op, bytes] { self->decode(op, bytes, CacheType::None); });
        return;
    }
    if (auto cached = disk.read(op->key)) {
        auto bytes = std::make_shared<const std::string>(std::move(*cached));
        decodeQueue().async(
            [self = shared_from_this(), op, bytes] { self->decode(op, bytes, CacheType::Disk); });
        return;
    }
    startTransfer(op);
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
    // An answer outside 200 to 299 is not a passing error, so a 404 marks the key as failed.
    if (response.status < 200 || response.status > 299)
        return fail(
            op, {LoadError::Code::Http, response.status, "HTTP status " + std::to_string(response.status)});
    auto bytes = std::make_shared<const std::string>(std::move(response.body));
    decodeQueue().async([self = shared_from_this(), op, bytes] { self->decode(op, bytes, CacheType::None); });
}

// On a decode queue.
void ImageManager::decode(const std::shared_ptr<Operation>& op, std::shared_ptr<const std::string> data,
                          CacheType from) {
    if (!isLive(op)) return;
    std::string error;
    auto image = ImageDecoder::decode(*data, op->scale, &error);
    if (!image) {
        if (from == CacheType::Disk) { // a damaged entry: drop it and go to the source
            // The operation stays live and its handles wait on. Removal comes before the transfer
            // starts, so the new copy is written after the damaged one is gone.
            io->async([self = shared_from_this(), op] {
                self->disk.remove(op->key);
                self->startTransfer(op);
            });
            return;
        }
        return fail(op, {LoadError::Code::BadData, 0, error});
    }
    image->setSource(loggable(op->key));
    // Stored before succeed takes the operation out of the map; the other way round, a load
    // arriving in between would find neither and start over.
    memory.store(op->key, image);
    // Queued before the completion is posted, so a load that the completion starts finds it on disk.
    if (from == CacheType::None && !op->filePath)
        io->async([self = shared_from_this(), key = op->key, data] { self->disk.write(key, *data); });
    succeed(op, LoadResult{std::move(image), std::move(data), std::nullopt, from, true, op->key});
}

std::optional<std::vector<std::shared_ptr<LoadHandle>>>
ImageManager::finish(const std::shared_ptr<Operation>& op, Outcome outcome) {
    // Setting over under the lock lets only the first caller through, and a cancelled operation
    // gets nothing, so handles are posted at most once. The outcome Passed leaves the failed set
    // as it was.
    std::lock_guard lock(mutex);
    if (op->over) return std::nullopt;
    op->over = true;
    if (auto it = operations.find(op->key); it != operations.end() && it->second == op) operations.erase(it);
    if (outcome == Outcome::Failed) failed.insert(op->key);
    if (outcome == Outcome::Succeeded) failed.erase(op->key);
    return std::move(op->handles);
}

void ImageManager::succeed(const std::shared_ptr<Operation>& op, LoadResult result) {
    auto handles = finish(op, Outcome::Succeeded);
    if (!handles) return;
    post(std::move(*handles), std::move(result));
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

core::DispatchQueue& ImageManager::decodeQueue() {
    // Takes the queue with the fewest pending tasks, and the first among equals: counts of 2, 0
    // and 0 give the second queue.
    auto best = std::min_element(decoders.begin(), decoders.end(), [](const auto& a, const auto& b) {
        return a->pendingCount() < b->pendingCount();
    });
    return **best;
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

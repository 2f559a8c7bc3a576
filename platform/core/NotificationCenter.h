#pragma once

#include "platform/core/Value.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vorn::core {

class DispatchQueue;

struct Notification {
    std::string name;
    const void* object = nullptr; // the sender, compared by identity
    Value userInfo;
};

// Named notifications. An observer names the notification and, optionally, the one sender it
// wants; it is called on the queue it gave, or at once on the posting thread when it gave none.
class NotificationCenter {
public:
    using ObserverToken = std::uint64_t;
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& shared();

    ObserverToken addObserver(std::string name, const void* object, DispatchQueue* queue, Handler handler);
    // After removal the handler is never called again, also not for a post already under way on
    // another queue.
    void removeObserver(ObserverToken token);
    void post(const Notification& notification);

private:
    struct Entry;
    std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;
    ObserverToken nextToken = 1;
};

} // namespace vorn::core

/*
 * Keeps a list of observers and delivers each posted notification to those whose name and sender
 * match. post collects the matches under the lock but calls them after releasing it, so a handler
 * may itself add, remove or post.
 */
#include "platform/core/NotificationCenter.h"

#include "platform/core/DispatchQueue.h"

#include <algorithm>
#include <atomic>

namespace vorn::core {

struct NotificationCenter::Entry {
    ObserverToken token;
    std::string name;
    // Null accepts a notification from any sender.
    const void* object;
    // A bare pointer that does not keep the queue alive; the caller must do so while the observer
    // is registered.
    DispatchQueue* queue;
    Handler handler;
    std::atomic<bool> removed{false};
};

NotificationCenter& NotificationCenter::shared() {
    static NotificationCenter* center = new NotificationCenter(); // lives for the process
    return *center;
}

NotificationCenter::ObserverToken NotificationCenter::addObserver(std::string name, const void* object,
                                                                  DispatchQueue* queue, Handler handler) {
    std::lock_guard lock(mutex);
    auto e = std::make_shared<Entry>();
    e->token = nextToken++;
    e->name = std::move(name);
    e->object = object;
    e->queue = queue;
    e->handler = std::move(handler);
    entries.push_back(e);
    return e->token;
}

void NotificationCenter::removeObserver(ObserverToken token) {
    std::lock_guard lock(mutex);
    // Erasing alone would not reach entries that a running post or a queued task still holds, so
    // they are flagged first.
    for (auto& e : entries)
        if (e->token == token) e->removed = true;
    std::erase_if(entries, [token](const auto& e) { return e->token == token; });
}

void NotificationCenter::post(const Notification& n) {
    std::vector<std::shared_ptr<Entry>> matching;
    {
        std::lock_guard lock(mutex);
        for (const auto& e : entries)
            if (e->name == n.name && (!e->object || e->object == n.object)) matching.push_back(e);
    }
    for (auto& e : matching) {
        if (!e->queue) {
            if (!e->removed) e->handler(n);
            continue;
        }
        // The task owns the entry and a copy of the notification, since post may return before it
        // runs.
        e->queue->async([e, n] {
            if (!e->removed) e->handler(n);
        });
    }
}

} // namespace vorn::core

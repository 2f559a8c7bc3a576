#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vorn::core {

// A serial queue of tasks. The main queue posts into the main run loop; every other queue has one
// worker thread of its own that runs its tasks one at a time in FIFO order.
class DispatchQueue {
public:
    using Task = std::function<void()>;

    static DispatchQueue& main();
    // A serial queue with its own worker thread.
    static std::shared_ptr<DispatchQueue> makeSerial(std::string label);

    // Releasing the last reference lets the worker finish the queued tasks, then it ends.
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const std::string& label() const { return name; }
    void async(Task task);
    // Runs the task on the queue and waits for it; runs it at once when called on the queue itself.
    void sync(const Task& task);
    bool isCurrent() const;
    // Number of tasks queued and not yet started (the one running is not counted).
    std::size_t pendingCount() const;

    // The queue whose task is running on the calling thread, if any.
    static DispatchQueue* current();

    struct State;

private:
    explicit DispatchQueue(std::string label, bool isMain);
    std::string name;
    bool mainQueue;
    std::shared_ptr<State> state;
};

} // namespace vorn::core

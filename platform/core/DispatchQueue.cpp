/*
 * Runs tasks in order, either on a worker thread that belongs to one queue or, for the main queue,
 * by posting them to the main run loop. async adds a task to a shared state block and wakes the
 * worker, which pops one task at a time and runs it outside the lock. Queue object and worker both
 * hold that block, so the worker can finish the remaining tasks after the object is gone.
 */
#include "platform/core/DispatchQueue.h"

#include "platform/core/RunLoop.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace vorn::core {

// mutex guards tasks and closing. worker is set before makeSerial returns the queue, so it is in
// place before a first task can be added.
struct DispatchQueue::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;
    bool closing = false;
    std::thread::id worker;
};

namespace {
thread_local DispatchQueue* currentQueue = nullptr;
} // namespace

DispatchQueue::DispatchQueue(std::string label, bool isMain)
    : name(std::move(label)), mainQueue(isMain), state(std::make_shared<State>()) {}

DispatchQueue& DispatchQueue::main() {
    static DispatchQueue* queue = new DispatchQueue("main", true); // lives for the process
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::makeSerial(std::string label) {
    auto queue = std::shared_ptr<DispatchQueue>(new DispatchQueue(std::move(label), false));
    auto st = queue->state;
    DispatchQueue* raw = queue.get();
    std::thread worker([st, raw] {
        while (true) {
            Task task;
            {
                std::unique_lock lock(st->mutex);
                st->wake.wait(lock, [&] { return !st->tasks.empty() || st->closing; });
                // The wait ends on a task or on closing, so no task here means closing; tasks
                // still queued at that point run first.
                if (st->tasks.empty()) break;
                task = std::move(st->tasks.front());
                st->tasks.pop_front();
            }
            // The queue object may be gone (closing) while its last tasks run; then no task can
            // ask for it as current.
            {
                std::lock_guard lock(st->mutex);
                currentQueue = st->closing ? nullptr : raw;
            }
            task();
            // Frees the captures while the mutex is not held: one may be the last reference to
            // this queue, whose destructor locks it.
            task = nullptr;
            currentQueue = nullptr;
        }
    });
    st->worker = worker.get_id();
    // The last reference may be dropped by a task on this very thread, which could not join
    // itself.
    worker.detach();
    return queue;
}

DispatchQueue::~DispatchQueue() {
    if (mainQueue) return;
    {
        std::lock_guard lock(state->mutex);
        state->closing = true;
    }
    state->wake.notify_all();
}

void DispatchQueue::async(Task task) {
    if (mainQueue) {
        RunLoop::main().post([this, task = std::move(task)] {
            currentQueue = this;
            task();
            currentQueue = nullptr;
        });
        return;
    }
    // The task may release this queue before async returns: keep the state alive locally.
    auto st = state;
    {
        std::lock_guard lock(st->mutex);
        st->tasks.push_back(std::move(task));
    }
    st->wake.notify_one();
}

void DispatchQueue::sync(const Task& task) {
    // Waiting here would block the one thread that can run the task.
    if (isCurrent() || (mainQueue && RunLoop::main().isMainThread())) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    // The references stay valid because this frame blocks until the task has run.
    async([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

bool DispatchQueue::isCurrent() const {
    if (mainQueue) return RunLoop::main().isMainThread();
    return std::this_thread::get_id() == state->worker;
}

std::size_t DispatchQueue::pendingCount() const {
    if (mainQueue) return 0;
    std::lock_guard lock(state->mutex);
    return state->tasks.size();
}

DispatchQueue* DispatchQueue::current() {
    return currentQueue;
}

} // namespace vorn::core

#pragma once

#include "platform/script/ViewRegistry.h"
#include "platform/script/ViewTag.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vorn::script {

// Runs the script's view work on the main thread. What the script does to views (create, update,
// set children, remove) becomes operations that the runtime gathers during one script task and
// posts to the main run loop as one batch; blocks that view managers add join that stream.
class UIManager : public std::enable_shared_from_this<UIManager> {
public:
    using UIBlock = std::function<void(UIManager& uiManager, const ViewRegistry& viewRegistry)>;
    using Operation = std::function<void(UIManager& uiManager)>;

    static std::shared_ptr<UIManager> make();

    // Queues a block that runs later on the main thread with the view registry. Added on the script
    // thread (an exported method), it runs after the view operations the script queued before it;
    // added on another thread, it is posted to the main run loop. It never runs at once.
    void addUIBlock(UIBlock block);

    // Main thread only.
    ViewRegistry& viewRegistry() { return registry; }
    const ViewRegistry& viewRegistry() const { return registry; }
    std::shared_ptr<ui::View> viewForTag(ViewTag tag) const { return registry.find(tag); }

    // A fresh tag; any thread.
    ViewTag allocateTag() { return nextTag.fetch_add(1); }

    // The runtime's side: between beginBatch and flushBatch (on the script thread) operations are
    // gathered; flushBatch posts them to the main run loop in order. Outside a batch, queue() posts
    // at once.
    void queue(Operation operation);
    void beginBatch();
    void flushBatch();

private:
    UIManager() = default;
    void post(std::vector<Operation> operations);

    ViewRegistry registry;
    std::atomic<ViewTag> nextTag{1};
    std::mutex mutex;
    std::vector<Operation> pending;
    std::thread::id batchThread; // the script thread while it gathers a batch
};

} // namespace vorn::script

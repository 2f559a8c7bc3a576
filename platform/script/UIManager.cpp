#include "platform/script/UIManager.h"

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"

#include <exception>

namespace vorn::script {

std::shared_ptr<UIManager> UIManager::make() {
    return std::shared_ptr<UIManager>(new UIManager());
}

void UIManager::addUIBlock(UIBlock block) {
    queue([block = std::move(block)](UIManager& manager) { block(manager, manager.registry); });
}

void UIManager::queue(Operation operation) {
    {
        std::lock_guard lock(mutex);
        if (batchThread == std::this_thread::get_id()) {
            pending.push_back(std::move(operation));
            return;
        }
    }
    std::vector<Operation> one;
    one.push_back(std::move(operation));
    post(std::move(one));
}

void UIManager::beginBatch() {
    std::lock_guard lock(mutex);
    batchThread = std::this_thread::get_id();
}

void UIManager::flushBatch() {
    std::vector<Operation> batch;
    {
        std::lock_guard lock(mutex);
        batchThread = {};
        batch.swap(pending);
    }
    if (!batch.empty()) post(std::move(batch));
}

void UIManager::post(std::vector<Operation> operations) {
    // The operations hold the manager weakly: a batch that arrives after the runtime is gone does nothing.
    core::RunLoop::main().post([weak = weak_from_this(), operations = std::move(operations)] {
        auto self = weak.lock();
        if (!self) return;
        for (const auto& op : operations) {
            // One failing operation must not take the rest of the batch (or the main thread) with it.
            try {
                op(*self);
            } catch (const std::exception& e) {
                core::log::error("A view operation failed: %s", {e.what()});
            } catch (...) {
                core::log::error("A view operation failed");
            }
        }
    });
}

} // namespace vorn::script

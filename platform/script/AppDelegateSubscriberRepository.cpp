/*
 * Collects event subscribers and root-view handlers in one process-wide repository, filled from
 * the module list on first use. Registration appends under a mutex, and the getters return copies
 * made under it, so callers iterate without holding the lock.
 */
#include "platform/script/AppDelegateSubscriberRepository.h"

#include "platform/script/AppDelegateSubscriber.h"
#include "platform/script/ModuleList.h"
#include "platform/script/RootViewControllerHandler.h"

namespace vorn::script {
namespace {

// The framework's own subscriber, ahead of the module list's; it handles no event on this platform.
class CompatibilitySubscriber : public AppDelegateSubscriber {};

} // namespace

AppDelegateSubscriberRepository& AppDelegateSubscriberRepository::shared() {
    static AppDelegateSubscriberRepository repository;
    static std::once_flag loaded;
    // Concurrent first callers wait here until loading has finished, so none sees a half-filled
    // repository. A factory run by the load must not call shared() itself, because re-entering the
    // same once-flag deadlocks.
    std::call_once(loaded, [] { repository.load(ModuleList::find().get()); });
    return repository;
}

// Takes no lock itself, since each register call locks the non-recursive mutex. Nothing checks for
// duplicates, so a second load would append everything again.
void AppDelegateSubscriberRepository::load(const ModuleList* moduleList) {
    registerSubscriber(std::make_shared<CompatibilitySubscriber>());
    if (!moduleList) return;
    for (const SubscriberClass& c : moduleList->appDelegateSubscribers())
        if (c.make)
            if (auto s = c.make()) registerSubscriber(std::move(s));
    for (const auto& [package, handlerClass] : moduleList->rootViewControllerHandlers())
        if (handlerClass.make)
            if (auto h = handlerClass.make()) registerRootViewControllerHandler(package, std::move(h));
}

void AppDelegateSubscriberRepository::registerSubscriber(std::shared_ptr<AppDelegateSubscriber> subscriber) {
    std::lock_guard lock(mutex);
    subscriberList.push_back(std::move(subscriber));
}

void AppDelegateSubscriberRepository::registerRootViewControllerHandler(
    std::string packageName, std::shared_ptr<RootViewControllerHandler> handler) {
    std::lock_guard lock(mutex);
    // Entries are a list and not a map, so two handlers under one package name are both kept.
    handlerList.emplace_back(std::move(packageName), std::move(handler));
}

std::vector<std::shared_ptr<AppDelegateSubscriber>> AppDelegateSubscriberRepository::subscribers() const {
    std::lock_guard lock(mutex);
    return subscriberList;
}

std::vector<std::pair<std::string, std::shared_ptr<RootViewControllerHandler>>>
AppDelegateSubscriberRepository::rootViewControllerHandlers() const {
    std::lock_guard lock(mutex);
    return handlerList;
}

} // namespace vorn::script

#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vorn::script {

class AppDelegateSubscriber;
class ModuleList;
class RootViewControllerHandler;

// The registered application-event subscribers and root-view handlers, in registration order.
class AppDelegateSubscriberRepository {
public:
    // The process's repository. Its first use (before the application starts) registers the
    // framework's compatibility subscriber, then the subscribers and handlers of the module list
    // found under its fixed class name.
    static AppDelegateSubscriberRepository& shared();

    // The compatibility subscriber, then the list's subscribers and handlers in list order.
    void load(const ModuleList* moduleList);

    void registerSubscriber(std::shared_ptr<AppDelegateSubscriber> subscriber);
    void registerRootViewControllerHandler(std::string packageName,
                                           std::shared_ptr<RootViewControllerHandler> handler);

    std::vector<std::shared_ptr<AppDelegateSubscriber>> subscribers() const;
    std::vector<std::pair<std::string, std::shared_ptr<RootViewControllerHandler>>>
    rootViewControllerHandlers() const;

private:
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<AppDelegateSubscriber>> subscriberList;
    std::vector<std::pair<std::string, std::shared_ptr<RootViewControllerHandler>>> handlerList;
};

} // namespace vorn::script

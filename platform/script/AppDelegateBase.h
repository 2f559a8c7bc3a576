#pragma once

#include "platform/script/ApplicationDelegate.h"

#include <memory>
#include <vector>

namespace vorn::script {

class AppDelegateSubscriber;
class ScriptHostFactory;

// The application-delegate base: forwards every application event to the registered subscribers,
// in registration order.
class AppDelegateBase : public ApplicationDelegate {
public:
    // With the subscribers of the shared repository.
    AppDelegateBase();
    explicit AppDelegateBase(std::vector<std::shared_ptr<AppDelegateSubscriber>> subscribers);

    // Every subscriber that handles the launch gets it; their answers are ignored; true.
    bool didFinishLaunchingWithOptions(Application& application,
                                       const std::optional<LaunchOptions>& launchOptions) override;
    // Every subscriber that handles the event is asked; true when any of them answered true.
    bool openUrl(Application& application, const core::Url& url, const core::Object& options) override;
    bool continueUserActivity(Application& application, const UserActivity& activity,
                              const RestorationHandler& restorationHandler) override;

    // The base keeps the script host factory bound to it.
    void bindScriptHostFactory(std::shared_ptr<ScriptHostFactory> factory);
    const std::shared_ptr<ScriptHostFactory>& scriptHostFactory() const { return boundFactory; }

    const std::vector<std::shared_ptr<AppDelegateSubscriber>>& subscribers() const { return subscriberList; }

private:
    std::vector<std::shared_ptr<AppDelegateSubscriber>> subscriberList;
    std::shared_ptr<ScriptHostFactory> boundFactory;
};

} // namespace vorn::script

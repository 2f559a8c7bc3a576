#pragma once

#include "platform/core/Url.h"
#include "platform/core/Value.h"
#include "platform/script/UserActivity.h"

#include <optional>

namespace vorn::script {

class Application;

// A receiver of the application's events, registered through the module list. Each operation
// answers none when the subscriber does not handle that event (the default), else its answer.
class AppDelegateSubscriber {
public:
    virtual ~AppDelegateSubscriber();

    virtual std::optional<bool>
    didFinishLaunchingWithOptions(Application& application,
                                  const std::optional<LaunchOptions>& launchOptions);
    virtual std::optional<bool> openUrl(Application& application, const core::Url& url,
                                        const core::Object& options);
    virtual std::optional<bool> continueUserActivity(Application& application, const UserActivity& activity,
                                                     const RestorationHandler& restorationHandler);
};

} // namespace vorn::script

#pragma once

#include "platform/core/Url.h"
#include "platform/core/Value.h"
#include "platform/script/UserActivity.h"

#include <optional>

namespace vorn::script {

class Application;

// What the application tells its delegate, on the main thread.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate();

    virtual bool didFinishLaunchingWithOptions(Application& application,
                                               const std::optional<LaunchOptions>& launchOptions);
    // Whether the URL was handled.
    virtual bool openUrl(Application& application, const core::Url& url, const core::Object& options);
    // Whether the activity was handled.
    virtual bool continueUserActivity(Application& application, const UserActivity& activity,
                                      const RestorationHandler& restorationHandler);
};

} // namespace vorn::script

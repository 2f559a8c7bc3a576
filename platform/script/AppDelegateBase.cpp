/*
 * Fans application events out to a list of subscribers fixed at construction and merges their
 * answers into one bool. An empty list still gives true for the launch, but false for a URL or
 * user activity.
 */
#include "platform/script/AppDelegateBase.h"

#include "platform/script/AppDelegateSubscriber.h"
#include "platform/script/AppDelegateSubscriberRepository.h"

namespace vorn::script {

// The repository returns its list by value, so subscribers registered after this point do not
// reach this object.
AppDelegateBase::AppDelegateBase()
    : subscriberList(AppDelegateSubscriberRepository::shared().subscribers()) {}

AppDelegateBase::AppDelegateBase(std::vector<std::shared_ptr<AppDelegateSubscriber>> subscribers)
    : subscriberList(std::move(subscribers)) {}

bool AppDelegateBase::didFinishLaunchingWithOptions(Application& application,
                                                    const std::optional<LaunchOptions>& launchOptions) {
    for (const auto& s : subscriberList)
        s->didFinishLaunchingWithOptions(application, launchOptions);
    return true;
}

bool AppDelegateBase::openUrl(Application& application, const core::Url& url, const core::Object& options) {
    bool handled = false;
    // There is no early exit, so later subscribers get the URL even after one has taken it. No
    // answer counts as false: none, true, false gives true.
    for (const auto& s : subscriberList)
        if (s->openUrl(application, url, options).value_or(false)) handled = true;
    return handled;
}

bool AppDelegateBase::continueUserActivity(Application& application, const UserActivity& activity,
                                           const RestorationHandler& restorationHandler) {
    bool handled = false;
    for (const auto& s : subscriberList)
        if (s->continueUserActivity(application, activity, restorationHandler).value_or(false))
            handled = true;
    return handled;
}

void AppDelegateBase::bindScriptHostFactory(std::shared_ptr<ScriptHostFactory> factory) {
    boundFactory = std::move(factory);
}

} // namespace vorn::script

/*
 * Supplies the default answers of a subscriber, so a subclass overrides just the events it
 * handles. AppDelegateBase treats none like false for URLs and activities, and ignores the launch
 * answer.
 */
#include "platform/script/AppDelegateSubscriber.h"

namespace vorn::script {

AppDelegateSubscriber::~AppDelegateSubscriber() = default;

std::optional<bool>
AppDelegateSubscriber::didFinishLaunchingWithOptions(Application&, const std::optional<LaunchOptions>&) {
    return std::nullopt;
}

std::optional<bool> AppDelegateSubscriber::openUrl(Application&, const core::Url&, const core::Object&) {
    return std::nullopt;
}

std::optional<bool> AppDelegateSubscriber::continueUserActivity(Application&, const UserActivity&,
                                                                const RestorationHandler&) {
    return std::nullopt;
}

} // namespace vorn::script

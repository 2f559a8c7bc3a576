/*
 * Default answers for a delegate that overrides nothing: the launch is accepted, while URLs and
 * user activities are reported as not handled.
 */
#include "platform/script/ApplicationDelegate.h"

namespace vorn::script {

ApplicationDelegate::~ApplicationDelegate() = default;

bool ApplicationDelegate::didFinishLaunchingWithOptions(Application&, const std::optional<LaunchOptions>&) {
    return true;
}

bool ApplicationDelegate::openUrl(Application&, const core::Url&, const core::Object&) {
    return false;
}

bool ApplicationDelegate::continueUserActivity(Application&, const UserActivity&, const RestorationHandler&) {
    return false;
}

} // namespace vorn::script

#pragma once

#include "platform/core/Url.h"
#include "platform/core/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn::script {

// A user activity that the system hands the application to continue (a link opened from another
// device or from search).
struct UserActivity {
    // The activity type of a web page the user was browsing; its webpageUrl is set.
    static constexpr const char* browsingWeb = "org.vornmedia.activity.browsing-web";

    std::string activityType;
    std::optional<core::Url> webpageUrl;
    core::Object userInfo;
};

// Takes the objects that restore the activity's state, or none.
using RestorationHandler =
    std::function<void(std::optional<std::vector<std::shared_ptr<void>>> restoringObjects)>;

// Launch options: a dictionary keyed by launch-option keys.
using LaunchOptions = core::Object;

} // namespace vorn::script

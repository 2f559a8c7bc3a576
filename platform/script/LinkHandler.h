#pragma once

#include "platform/core/Url.h"
#include "platform/core/Value.h"
#include "platform/script/UserActivity.h"

namespace vorn::script {

class Application;

// The runtime's link handler: hands opened links and continued web-browsing activities to the
// script (as the notification below, which running runtimes forward to the bundle's link
// listeners).
class LinkHandler {
public:
    // The notification posted for every link handed to the script; userInfo {"url": text}.
    static constexpr const char* openUrlNotification = "org.vornmedia.script.openUrl";

    // Takes every URL: answers true.
    static bool openUrl(Application& application, const core::Url& url, const core::Object& options);
    // Takes a web-browsing activity with a web page URL (answers true); any other activity is not
    // the runtime's (answers false). The restoration handler is not called.
    static bool continueUserActivity(Application& application, const UserActivity& activity,
                                     const RestorationHandler& restorationHandler);
};

} // namespace vorn::script

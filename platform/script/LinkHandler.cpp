/*
 * Turns both ways a link can arrive, an opened URL and a continued web-browsing activity, into one
 * notification on the shared center that carries the URL's absolute string.
 */
#include "platform/script/LinkHandler.h"

#include "platform/core/NotificationCenter.h"

namespace vorn::script {
namespace {

void handToScript(const core::Url& url) {
    core::NotificationCenter::shared().post(
        {LinkHandler::openUrlNotification, nullptr, core::Object{{"url", url.absoluteString()}}});
}

} // namespace

bool LinkHandler::openUrl(Application&, const core::Url& url, const core::Object&) {
    handToScript(url);
    return true;
}

bool LinkHandler::continueUserActivity(Application&, const UserActivity& activity,
                                       const RestorationHandler&) {
    // The URL is optional, so this test must precede the dereference below.
    if (activity.activityType != UserActivity::browsingWeb || !activity.webpageUrl) return false;
    handToScript(*activity.webpageUrl);
    return true;
}

} // namespace vorn::script

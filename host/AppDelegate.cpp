/*
 * Brings the application up and passes incoming links on. Launch sets up casting, then the script
 * host's delegate and factory, then the window, and starts the script once these exist. The base
 * class's launch step comes last and its result is the answer. Links and activities go to both the
 * base class and the link handler, but under different rules on whether the second is asked.
 */
#include "host/AppDelegate.h"

#include "host/ScriptDelegate.h"
#include "host/TvFocusScroller.h"
#include "platform/cast/CastContext.h"
#include "platform/script/ClassRegistry.h"
#include "platform/script/DependencyProvider.h"
#include "platform/script/LinkHandler.h"
#include "platform/script/ScriptHostFactory.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace vorn {
namespace {

// Registers the class during static initialisation, under the same name main() passes to
// applicationMain.
const script::ClassRegistration<script::ApplicationDelegate, AppDelegate>
    registration(AppDelegate::runtimeName);

constexpr const char* receiverApplicationId = "CC1AD845";

} // namespace

AppDelegate::AppDelegate(std::vector<std::shared_ptr<script::AppDelegateSubscriber>> subscribers)
    : script::AppDelegateBase(std::move(subscribers)) {}

bool AppDelegate::didFinishLaunchingWithOptions(script::Application& application,
                                                const std::optional<script::LaunchOptions>& launchOptions) {
    TvFocusScroller::install();

    cast::DiscoveryCriteria criteria(receiverApplicationId);
    cast::CastOptions options(criteria);
    options.disableDiscoveryAutostart = false;
    options.startDiscoveryAfterFirstTapOnCastButton = true;
    options.suspendSessionsWhenBackgrounded = true;
    // The context keeps a copy of the options, so the flags have to be set before this call.
    cast::CastContext::setSharedInstance(options);
    if (cast::CastContext* context = cast::CastContext::sharedInstance())
        context->setUseDefaultExpandedMediaControls(true);

    auto delegate = std::make_shared<ScriptDelegate>();
    auto factory = std::make_shared<script::ScriptHostFactory>(delegate);
    // Set before the script starts, while the delegate is already shared with the factory.
    delegate->dependencyProvider = std::make_shared<script::DependencyProvider>();

    setScriptHostDelegate(delegate);
    setScriptHostFactory(factory);
    bindScriptHostFactory(factory);

    setWindow(ui::Window::make(ui::Screen::main().bounds()));

    // Needs the factory and window stored above, as it reads both back through their getters.
    scriptHostFactory()->startScriptApplication("main", window(), launchOptions);

    return script::AppDelegateBase::didFinishLaunchingWithOptions(application, launchOptions);
}

bool AppDelegate::continueUserActivity(script::Application& application, const script::UserActivity& activity,
                                       const script::RestorationHandler& restorationHandler) {
    // Both calls are made before their results are joined; writing them straight into the || would
    // skip the subscribers whenever the link handler returned true.
    bool byLinkHandler = script::LinkHandler::continueUserActivity(application, activity, restorationHandler);
    bool bySubscribers =
        script::AppDelegateBase::continueUserActivity(application, activity, restorationHandler);
    return byLinkHandler || bySubscribers;
}

bool AppDelegate::openUrl(script::Application& application, const core::Url& url,
                          const core::Object& options) {
    // Here the first taker wins: the link handler is asked only when the base class returns false.
    if (script::AppDelegateBase::openUrl(application, url, options)) return true;
    return script::LinkHandler::openUrl(application, url, options);
}

} // namespace vorn

/*
 * Brings a script application up in a window. It starts the runtime, asks the delegate for the
 * bundle, puts a root view of the window's size into the window, shows it, and then queues the
 * bundle and the application run. The script is told its view through the tag that registering the
 * root view returns.
 */
#include "platform/script/ScriptHostFactory.h"

#include "platform/core/Log.h"
#include "platform/script/AppDelegateSubscriberRepository.h"
#include "platform/script/Application.h"
#include "platform/script/ModuleList.h"
#include "platform/script/RootViewControllerHandler.h"
#include "platform/script/Runtime.h"
#include "platform/script/ScriptHostDelegate.h"
#include "platform/ui/Window.h"

namespace vorn::script {

ScriptHostFactory::ScriptHostFactory(std::shared_ptr<ScriptHostDelegate> delegate)
    : hostDelegate(std::move(delegate)) {}

ScriptHostFactory::~ScriptHostFactory() = default;

void ScriptHostFactory::startScriptApplication(const std::string& moduleName,
                                               const std::shared_ptr<ui::Window>& window,
                                               const std::optional<LaunchOptions>& launchOptions) {
    // Without a window nothing is started, and a runtime from an earlier call stays in place.
    if (!window) return;
    scriptRuntime = Runtime::make(ModuleList::find());
    std::optional<core::Url> source = hostDelegate ? hostDelegate->sourceUrl(*scriptRuntime) : std::nullopt;

    auto rootView = ui::View::make(window->bounds());
    rootView->setAutoresizingMask(ui::autoresizing::flexibleWidth | ui::autoresizing::flexibleHeight);
    window->addSubview(rootView);
    ViewTag rootTag = scriptRuntime->addRootView(rootView);
    for (const auto& [package, handler] :
         AppDelegateSubscriberRepository::shared().rootViewControllerHandlers())
        handler->didCreateRootView(*rootView);

    scriptRuntime->setWindow(window);
    window->setBackend(Application::shared().makeWindowBackend());
    window->makeKeyAndVisible();
    Application::shared().setKeyWindow(window);

    // The bundle is queued ahead of runApplication because the script has to register the
    // application before it can be run by name. Without a source the run is still queued, after
    // the error is logged.
    if (source)
        scriptRuntime->loadBundle(*source);
    else
        core::log::error("The script application %s has no bundle to run", {moduleName});
    gfx::Rect bounds = rootView->bounds();
    scriptRuntime->runApplication(moduleName,
                                  core::Object{{"rootTag", static_cast<double>(rootTag)},
                                               {"initialProps", launchOptions.value_or(LaunchOptions{})},
                                               {"width", bounds.size.width},
                                               {"height", bounds.size.height}});
}

} // namespace vorn::script

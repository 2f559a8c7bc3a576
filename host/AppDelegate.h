#pragma once

#include "platform/script/AppDelegateBase.h"

#include <memory>

namespace vorn::ui {
class Window;
}
namespace vorn::script {
class ScriptHostDelegate;
class ScriptHostFactory;
} // namespace vorn::script

namespace vorn {

// The application delegate: starts casting and the script application "main" in the window, and
// routes opened links and continued user activities between the subscribers and the runtime's
// link handler.
class AppDelegate : public script::AppDelegateBase {
public:
    // The name the process entry looks the class up by.
    static constexpr const char* runtimeName = "_TtC9VornMedia11AppDelegate";

    AppDelegate() = default;
    // With explicit subscribers instead of the registered ones.
    explicit AppDelegate(std::vector<std::shared_ptr<script::AppDelegateSubscriber>> subscribers);

    const std::shared_ptr<ui::Window>& window() const { return appWindow; }
    void setWindow(std::shared_ptr<ui::Window> w) { appWindow = std::move(w); }
    const std::shared_ptr<script::ScriptHostDelegate>& scriptHostDelegate() const { return hostDelegate; }
    void setScriptHostDelegate(std::shared_ptr<script::ScriptHostDelegate> d) { hostDelegate = std::move(d); }
    const std::shared_ptr<script::ScriptHostFactory>& scriptHostFactory() const { return hostFactory; }
    void setScriptHostFactory(std::shared_ptr<script::ScriptHostFactory> f) { hostFactory = std::move(f); }

    bool didFinishLaunchingWithOptions(script::Application& application,
                                       const std::optional<script::LaunchOptions>& launchOptions) override;
    bool continueUserActivity(script::Application& application, const script::UserActivity& activity,
                              const script::RestorationHandler& restorationHandler) override;
    bool openUrl(script::Application& application, const core::Url& url,
                 const core::Object& options) override;

private:
    std::shared_ptr<ui::Window> appWindow;
    std::shared_ptr<script::ScriptHostDelegate> hostDelegate;
    std::shared_ptr<script::ScriptHostFactory> hostFactory;
};

} // namespace vorn

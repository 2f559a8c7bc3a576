#pragma once

#include "platform/script/UserActivity.h"

#include <memory>
#include <optional>
#include <string>

namespace vorn::ui {
class Window;
}

namespace vorn::script {

class Runtime;
class ScriptHostDelegate;

// Starts script applications: makes the runtime (its module list, its bundle from the delegate),
// a root view in the window, and runs the named application with the root view's tag.
class ScriptHostFactory {
public:
    explicit ScriptHostFactory(std::shared_ptr<ScriptHostDelegate> delegate);
    ~ScriptHostFactory();

    // Main thread. Makes the window key and visible with a root view over its bounds; the script
    // application receives {"rootTag", "initialProps": launch options or {}, "width", "height"}.
    void startScriptApplication(const std::string& moduleName, const std::shared_ptr<ui::Window>& window,
                                const std::optional<LaunchOptions>& launchOptions);

    const std::shared_ptr<ScriptHostDelegate>& delegate() const { return hostDelegate; }
    // The runtime of the last start; null before.
    const std::shared_ptr<Runtime>& runtime() const { return scriptRuntime; }

private:
    std::shared_ptr<ScriptHostDelegate> hostDelegate;
    std::shared_ptr<Runtime> scriptRuntime;
};

} // namespace vorn::script

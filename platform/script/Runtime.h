#pragma once

#include "platform/core/Url.h"
#include "platform/core/Value.h"
#include "platform/script/ViewTag.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace vorn::ui {
class View;
class Window;
} // namespace vorn::ui

namespace vorn::script {

class AppContext;
class ModuleList;
class UIManager;

// The script runtime: SpiderMonkey on a thread of its own, with its job queue (promises, async
// functions) and timers, and the bundle API (described in the README). What the script does to views
// reaches the main thread as queued operations; events come back as queued calls on the script
// thread. A script error is reported with file, line and message on standard error and in the
// system log; the runtime keeps running.
//
// Made, used and released on the main thread.
class Runtime : public std::enable_shared_from_this<Runtime> {
public:
    // Makes the application context with one module of each class of the module list (none when
    // null) and starts the script thread.
    static std::shared_ptr<Runtime> make(std::shared_ptr<ModuleList> moduleList);
    // Stops the script thread (interrupting a script that runs on) and releases every view.
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The bundle location the bridge holds: none unless one was given before the start.
    const std::optional<core::Url>& bundleUrl() const { return heldBundleUrl; }
    void setBundleUrl(std::optional<core::Url> url) { heldBundleUrl = std::move(url); }

    // Queues reading and running a bundle file (a file URL or a path) on the script thread.
    void loadBundle(const core::Url& url);
    // Queues running script text.
    void evaluate(std::string source, std::string fileName);

    // Registers a root view (main thread) and answers its tag.
    ViewTag addRootView(const std::shared_ptr<ui::View>& rootView);
    // Queues running the script application registered under the name with the parameters.
    void runApplication(const std::string& name, core::Object parameters);
    // The window the script's debugging aids look at.
    void setWindow(const std::shared_ptr<ui::Window>& window);

    const std::shared_ptr<UIManager>& uiManager() const { return ui; }
    const std::shared_ptr<AppContext>& appContext() const { return context; }

    // Script errors reported so far.
    std::size_t errorCount() const;

    struct Engine;
    struct Shared;

private:
    Runtime() = default;
    void start(std::shared_ptr<ModuleList> moduleList);

    std::optional<core::Url> heldBundleUrl;
    std::shared_ptr<UIManager> ui;
    std::shared_ptr<AppContext> context;
    std::shared_ptr<Shared> shared; // the state both threads reach
};

} // namespace vorn::script

#pragma once

#include "platform/gfx/Geometry.h"
#include "platform/script/ApplicationDelegate.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn::ui {
class Window;
class WindowBackend;
} // namespace vorn::ui

namespace vorn::script {

// How the process was asked to run: `[--package DIR] [--size WxH] [--scale S] [--headless]
// [--seconds N] [--snapshot FILE.png] [--dump-views FILE.json] [--open URL] [--activity URL]`.
struct LaunchArguments {
    std::string package = "app";
    // A plain window of this size in points; none: with a display the screen is the display and
    // the window covers it, without one the screen is 1280x720.
    std::optional<gfx::Size> size;
    // Pixels per point; none: the display's (1 without a display).
    std::optional<double> scale;
    bool headless = false;
    std::optional<double> seconds;        // run this long, then end; none runs until the window closes
    std::optional<std::string> snapshot;  // write the key window as PNG when the run ends
    std::optional<std::string> dumpViews; // write the key window's view tree as JSON when the run ends
    std::optional<core::Url> openUrl;     // a link the system opens in the app once it has launched
    std::optional<core::Url> activityUrl; // a web page the user was browsing, continued once launched

    // None, with the reason in `error`, for an unknown option or a bad value.
    static std::optional<LaunchArguments> parse(const std::vector<std::string>& args, std::string& error);
    static const char* usage();
};

// The one application object of the process. It owns the delegate, keeps the key window and
// delivers the application events to the delegate on the main thread.
class Application {
public:
    static Application& shared();

    const LaunchArguments& launchArguments() const { return arguments; }
    ApplicationDelegate* delegate() const { return appDelegate.get(); }

    // The window that the script application runs in (made key by the script host factory).
    std::shared_ptr<ui::Window> keyWindow() const { return key; }
    void setKeyWindow(std::shared_ptr<ui::Window> window) { key = std::move(window); }

    // Delivered by the system (and by tests) on the main thread.
    bool openUrl(const core::Url& url, const core::Object& options = {});
    bool continueUserActivity(const UserActivity& activity,
                              const RestorationHandler& restorationHandler = {});

    // The back end for a window that shows the application: a screen window when a display is
    // there and the run is not headless (covering the display unless the run asked for a size),
    // else headless. A process that did not start through applicationMain (a test) always renders
    // headless.
    std::unique_ptr<ui::WindowBackend> makeWindowBackend() const;

    // Ends the run of the main run loop started by applicationMain.
    void terminate();

private:
    friend int applicationMain(int argc, char** argv, const char* principalClassName,
                               const char* delegateClassName);
    Application() = default;
    bool showsScreenWindow() const;
    void configureScreen() const;

    LaunchArguments arguments;
    bool started = false;
    std::shared_ptr<ApplicationDelegate> appDelegate;
    std::shared_ptr<ui::Window> key;
};

// The process entry's start of the application: reads the launch arguments, makes the application
// package the main bundle, sets up the screen and the window back end, makes the delegate of the
// class registered under `delegateClassName`, delivers the launch and then the link and the user
// activity of the command line, runs the main run loop and, when the run ends, writes the snapshot
// and the view dump. The principal class is the default
// application when null. Answers the process exit code.
int applicationMain(int argc, char** argv, const char* principalClassName, const char* delegateClassName);

} // namespace vorn::script

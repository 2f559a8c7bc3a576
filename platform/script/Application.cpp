/*
 * Runs the process from command line to exit code. applicationMain parses the arguments, stores
 * them in the shared Application, and prepares the bundle, fonts, screen and delegate before
 * entering the main run loop. The launch, link and activity events are posted to that loop, so the
 * delegate receives them only once it runs. The stored arguments and the `started` flag decide
 * between a screen window and headless rendering, so both must be set before configureScreen or
 * makeWindowBackend is called. When the loop ends, the key window is still held for the snapshot
 * and view dump; only then are window and delegate released.
 */
#include "platform/script/Application.h"

#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/gfx/Font.h"
#include "platform/script/AppDelegateSubscriberRepository.h"
#include "platform/script/ClassRegistry.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SdlBackend.h"
#include "platform/ui/ViewTreeDescription.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vorn::script {
namespace {

// Accepts a text only if the whole of it is one finite number. strtod alone would read "12abc" as
// 12 and an empty text as 0, hence the end check and the empty check. An overflowing "1e999",
// which becomes infinity, and "nan" are refused as well.
std::optional<double> number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

// A variable that is set but empty counts as no display.
bool hasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

} // namespace

const char* LaunchArguments::usage() {
    return "usage: vornmedia [--package DIR] [--size WxH] [--scale S] [--headless] [--seconds N]\n"
           "                 [--snapshot FILE.png] [--dump-views FILE.json] [--open URL] [--activity URL]\n";
}

// Walks the arguments from left to right; a repeated option overrides its earlier value. The first
// problem ends the walk and drops the half-filled result, so the caller gets either complete
// arguments or none.
std::optional<LaunchArguments> LaunchArguments::parse(const std::vector<std::string>& args,
                                                      std::string& error) {
    LaunchArguments a;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        // Takes the following argument and moves `i` onto it, so that the loop's own increment
        // then steps past it. `option` was bound before the move and still names the option in
        // later error messages.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                error = option + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        if (option == "--headless") {
            a.headless = true;
        } else if (option == "--package" || option == "--snapshot" || option == "--dump-views") {
            auto v = value();
            if (!v) return std::nullopt;
            if (v->empty()) {
                error = option + " needs a path";
                return std::nullopt;
            }
            if (option == "--package")
                a.package = *v;
            else if (option == "--snapshot")
                a.snapshot = *v;
            else
                a.dumpViews = *v;
        } else if (option == "--size") {
            auto v = value();
            if (!v) return std::nullopt;
            // For "800x600" the split is at index 3 and gives 800 and 600. Without an "x" both
            // sides stay empty, and "800x600x2" fails because its second part, "600x2", is not a
            // number throughout.
            auto x = v->find('x');
            auto w = x == std::string::npos ? std::nullopt : number(v->substr(0, x));
            auto h = x == std::string::npos ? std::nullopt : number(v->substr(x + 1));
            if (!w || !h || *w < 1 || *h < 1 || *w > 16384 || *h > 16384) {
                error = "--size takes WxH with each side from 1 to 16384, not " + *v;
                return std::nullopt;
            }
            a.size = gfx::Size{*w, *h};
        } else if (option == "--scale") {
            auto v = value();
            if (!v) return std::nullopt;
            auto s = number(*v);
            if (!s || *s <= 0 || *s > 8) {
                error = "--scale takes a number above 0 and up to 8, not " + *v;
                return std::nullopt;
            }
            a.scale = *s;
        } else if (option == "--seconds") {
            auto v = value();
            if (!v) return std::nullopt;
            auto s = number(*v);
            if (!s || *s < 0 || *s > 1e7) {
                error = "--seconds takes a number of seconds, not " + *v;
                return std::nullopt;
            }
            a.seconds = *s;
        } else if (option == "--open" || option == "--activity") {
            auto v = value();
            if (!v) return std::nullopt;
            // A link names its scheme; a browsing activity carries a web page's address.
            auto url = core::Url::parse(*v);
            const bool web =
                url && (url->scheme() == "http" || url->scheme() == "https") && !url->host().empty();
            // The conditional binds more loosely than ||, so these are two separate tests: --open
            // refuses an unparsable URL or one without a scheme, while --activity refuses whatever
            // is not http or https with a host. An app's own scheme can therefore pass only for
            // --open.
            if (option == "--open" ? !url || url->scheme().empty() : !web) {
                error = option == "--open" ? "--open takes a URL with a scheme, not " + *v
                                           : "--activity takes an http(s) URL, not " + *v;
                return std::nullopt;
            }
            (option == "--open" ? a.openUrl : a.activityUrl) = *url;
        } else {
            error = "unknown option " + option;
            return std::nullopt;
        }
    }
    return a;
}

Application& Application::shared() {
    static Application application;
    return application;
}

// Answers false while there is no delegate, which is the case until applicationMain has made one
// and again after it has released it.
bool Application::openUrl(const core::Url& url, const core::Object& options) {
    return appDelegate && appDelegate->openUrl(*this, url, options);
}

bool Application::continueUserActivity(const UserActivity& activity,
                                       const RestorationHandler& restorationHandler) {
    return appDelegate && appDelegate->continueUserActivity(*this, activity, restorationHandler);
}

bool Application::showsScreenWindow() const {
    return started && !arguments.headless && hasDisplay();
}

void Application::configureScreen() const {
    gfx::Size points = arguments.size.value_or(gfx::Size{1280, 720});
    double scale = arguments.scale.value_or(1);
    int framesPerSecond = 60;
    if (showsScreenWindow()) {
        if (auto display = ui::SdlBackend::mainDisplay()) {
            framesPerSecond = display->framesPerSecond;
            // The display reports pixels but the screen is configured in points, hence the
            // division: 3840x2160 pixels at scale 2 give 1920x1080 points, and --scale 1.5 would
            // make that 2560x1440. With --size, only the frame rate comes from the display.
            if (!arguments.size) {
                scale = arguments.scale.value_or(display->scale);
                points = {display->pixels.width / scale, display->pixels.height / scale};
            }
        }
    }
    ui::Screen::main().configure(points, scale, framesPerSecond);
}

// If the SDL back end cannot be made, the headless one takes its place, so the caller gets a back
// end on either path.
std::unique_ptr<ui::WindowBackend> Application::makeWindowBackend() const {
    if (showsScreenWindow()) {
        if (auto sdl = ui::SdlBackend::make("VornMedia", !arguments.size)) return sdl;
        core::log::error("No screen window could be opened; running headless");
    }
    return std::make_unique<ui::HeadlessBackend>();
}

// Only asks the loop to stop; output and teardown follow in applicationMain once run() has
// returned.
void Application::terminate() {
    core::RunLoop::main().stop();
}

// The exit code is 2 for a bad command line, 1 for a failure in setup or in writing the output,
// and 0 otherwise. `delegateClassName` must not be null, because the registry lookup turns it into
// a string_view.
int applicationMain(int argc, char** argv, const char* principalClassName, const char* delegateClassName) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    std::string error;
    auto parsed = LaunchArguments::parse(args, error);
    if (!parsed) {
        std::fprintf(stderr, "vornmedia: %s\n%s", error.c_str(), LaunchArguments::usage());
        return 2;
    }
    if (principalClassName) {
        std::fprintf(stderr, "vornmedia: only the default application class is available\n");
        return 1;
    }
    Application& app = Application::shared();
    app.arguments = *parsed;
    app.started = true;
    core::RunLoop& loop = core::RunLoop::main();

    std::error_code ec;
    // An absolute path keeps the bundle independent of later changes to the working directory. The
    // error message below prints the path as it was given.
    std::string package = std::filesystem::absolute(app.arguments.package, ec).lexically_normal().string();
    if (ec || !std::filesystem::is_directory(package)) {
        std::fprintf(stderr, "vornmedia: the package %s is no folder\n", app.arguments.package.c_str());
        return 1;
    }
    core::Bundle::setMain(std::make_shared<core::Bundle>(package));
    if (std::filesystem::is_directory(package + "/fonts")) gfx::registerFontsIn(package + "/fonts");
    app.configureScreen();

    // What the classes register when they load: the application-event subscribers and handlers.
    AppDelegateSubscriberRepository::shared();
    app.appDelegate = ClassRegistry<ApplicationDelegate>::shared().make(delegateClassName);
    if (!app.appDelegate) {
        std::fprintf(stderr, "vornmedia: no application delegate class is named %s\n", delegateClassName);
        return 1;
    }

    // Posted ahead of the link and the activity, so that the launch is queued first. The lambdas
    // may hold `app` by reference because it is a static object that outlives the loop.
    loop.post([&app] { app.appDelegate->didFinishLaunchingWithOptions(app, std::nullopt); });
    // The system hands over a link or an activity once the launch is done, as when the app was
    // opened for them.
    if (app.arguments.openUrl) loop.post([&app] { app.openUrl(*app.arguments.openUrl); });
    if (app.arguments.activityUrl) {
        loop.post([&app] {
            app.continueUserActivity({UserActivity::browsingWeb, *app.arguments.activityUrl, {}});
        });
    }
    // A timer rather than a bounded run, so that closing the window ends a timed run too.
    std::shared_ptr<core::Timer> end;
    if (app.arguments.seconds) {
        end = core::Timer::scheduled(
            *app.arguments.seconds, false, [&app](core::Timer&) { app.terminate(); },
            core::RunLoopMode::Common);
    }
    loop.run();
    // A run that ended for another reason leaves the timer pending, so it is cancelled before the
    // loop is drained below.
    if (end) end->invalidate();

    int status = 0;
    // `window` lives only as long as this if and its else, so this extra reference is gone before
    // the key window is released below. A failed snapshot does not keep the view dump from being
    // tried.
    if (auto window = app.keyWindow()) {
        if (app.arguments.snapshot && !window->writeSnapshot(*app.arguments.snapshot)) {
            std::fprintf(stderr, "vornmedia: the snapshot could not be written to %s\n",
                         app.arguments.snapshot->c_str());
            status = 1;
        }
        if (app.arguments.dumpViews) {
            window->layoutPass();
            std::string json = ui::describeViewTree(*window).toJson(true) + "\n";
            if (!core::paths::writeFile(*app.arguments.dumpViews, json)) {
                std::fprintf(stderr, "vornmedia: the view tree could not be written to %s\n",
                             app.arguments.dumpViews->c_str());
                status = 1;
            }
        }
    } else if (app.arguments.snapshot || app.arguments.dumpViews) {
        std::fprintf(stderr, "vornmedia: no window was shown\n");
        status = 1;
    }
    // The delegate holds the runtime and the window; they go on the main thread.
    app.key.reset();
    app.appDelegate.reset();
    // Comes after both releases so that work they post to the loop is handled before the process
    // exits.
    loop.drain();
    return status;
}

} // namespace vorn::script

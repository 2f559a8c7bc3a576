/*
 * Writes a script bundle to a temporary directory, starts it as "main" in a new window, and lets a
 * test read back the views it made. The file is written first because the delegate hands its path
 * to the factory. The readers look at the view tree as it stands, so waitFor has to run the loop
 * until the wanted views exist.
 */
#include "tests/support/BundleRun.h"

#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Url.h"
#include "platform/script/ScriptHostDelegate.h"
#include "platform/script/ScriptHostFactory.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <stdexcept>

namespace vorn::test {

namespace {

// Serves one bundle file, wherever the application package is.
class FileDelegate : public script::ScriptHostDelegate {
public:
    explicit FileDelegate(std::string path) : path(std::move(path)) {}
    std::optional<core::Url> bundleUrl() override { return core::Url::fromPath(path); }
    std::optional<core::Url> sourceUrl(const script::Runtime&) override { return bundleUrl(); }

private:
    std::string path;
};

} // namespace

BundleRun::BundleRun(const std::string& bundleText, gfx::Rect windowFrame, core::Object launchOptions) {
    if (!core::paths::writeFile(dir.file("main.jsbundle"), bundleText))
        throw std::runtime_error("cannot write the bundle");
    win = ui::Window::make(windowFrame);
    factory = std::make_shared<script::ScriptHostFactory>(
        std::make_shared<FileDelegate>(dir.file("main.jsbundle")));
    factory->startScriptApplication("main", win, std::move(launchOptions));
}

BundleRun::~BundleRun() {
    // The directory is the first member and so is destroyed last; the bundle file outlives both.
    factory.reset();
    win.reset();
}

std::vector<std::shared_ptr<ui::View>> BundleRun::children() const {
    // With no root view yet, child() gives null and textOf() an empty string.
    if (win->subviews().empty()) return {};
    return win->subviews()[0]->subviews();
}

std::string BundleRun::textOf(std::size_t i) const {
    auto label = child<ui::Label>(i);
    return label ? label->text() : std::string();
}

bool BundleRun::waitFor(const std::function<bool()>& condition, double seconds) const {
    return core::RunLoop::main().runUntil(condition, seconds);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // An empty `from` matches at every position, so the loop would never end.
    if (from.empty()) return text;
    // The search resumes after the inserted text, so "a" to "aa" turns "aba" into "aabaa" and
    // stops.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace vorn::test

#pragma once

#include "platform/core/Value.h"
#include "platform/gfx/Geometry.h"
#include "tests/support/TestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorn::script {
class ScriptHostFactory;
}
namespace vorn::ui {
class View;
class Window;
} // namespace vorn::ui

namespace vorn::test {

// Runs a bundle's text through the script host in a window of its own, as the app starts "main".
class BundleRun {
public:
    BundleRun(const std::string& bundleText, gfx::Rect windowFrame, core::Object launchOptions = {});
    // Ends the runtime before the window goes.
    ~BundleRun();
    BundleRun(const BundleRun&) = delete;
    BundleRun& operator=(const BundleRun&) = delete;

    const std::shared_ptr<ui::Window>& window() const { return win; }
    script::ScriptHostFactory& host() const { return *factory; }
    std::string bundlePath() const { return dir.file("main.jsbundle"); }
    // The views the script put into the root view, in order.
    std::vector<std::shared_ptr<ui::View>> children() const;
    template <typename T> std::shared_ptr<T> child(std::size_t i) const {
        auto c = children();
        return i < c.size() ? std::dynamic_pointer_cast<T>(c[i]) : nullptr;
    }
    // The text of the label at that place among the children; empty when there is none.
    std::string textOf(std::size_t i) const;
    // Runs the main run loop until the condition holds (real time; other threads do the work).
    bool waitFor(const std::function<bool()>& condition, double seconds = 20) const;

private:
    TempDir dir;
    std::shared_ptr<ui::Window> win;
    std::shared_ptr<script::ScriptHostFactory> factory;
};

// The text with every `from` replaced by `to`.
std::string replaceAll(std::string text, const std::string& from, const std::string& to);

} // namespace vorn::test

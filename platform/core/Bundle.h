#pragma once

#include "platform/core/Url.h"
#include "platform/core/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn::core {

// An application package or resource bundle: a directory with resources and, for the application
// package, a manifest "Info.json" ({"identifier": "...", "localNetworkServices": [...]}).
class Bundle {
public:
    explicit Bundle(std::string directory);

    // The application package. Set once at start (the app's --package, tests' fixture packages).
    static std::shared_ptr<Bundle> main();
    static void setMain(std::shared_ptr<Bundle> bundle);

    const std::string& path() const { return dir; }
    // The path of resource "name.ext" at the root, or in `subdirectory` when one is given;
    // none when no such regular file exists.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& ext,
                                               const std::string& subdirectory = {}) const;
    std::optional<Url> urlForResource(const std::string& name, const std::string& ext,
                                      const std::string& subdirectory = {}) const;
    // A nested bundle "name.bundle" at the root; none when absent.
    std::shared_ptr<Bundle> nested(const std::string& name) const;

    // From the manifest; the identifier defaults to "org.vornmedia.app" when the manifest has none.
    const std::string& identifier() const { return bundleIdentifier; }
    const std::vector<std::string>& localNetworkServices() const { return services; }
    const Value& info() const { return manifest; }

private:
    std::string dir;
    std::string bundleIdentifier = "org.vornmedia.app";
    std::vector<std::string> services;
    Value manifest;
};

namespace paths {

// The user's folders. Under $VORN_HOME when set (tests point it at a temporary folder), else
// under $HOME/.local/share/vornmedia; created on first use.
std::string documentsDirectory();
std::string cachesDirectory();
std::string homeDirectory();
// Overrides the home for the rest of the process (tests).
void setHomeDirectory(std::string dir);

bool fileExists(const std::string& path); // a regular file (or a link to one)
bool isReadableFile(const std::string& path);
std::optional<std::string> readFile(const std::string& path, std::size_t maxBytes = 256u << 20);
bool writeFile(const std::string& path, std::string_view data);
bool copyFile(const std::string& from, const std::string& to);
std::string join(const std::string& a, const std::string& b);

} // namespace paths

} // namespace vorn::core

#pragma once

#include "platform/script/Entitlements.h"

#include <memory>
#include <string_view>
#include <vector>

namespace vorn::script {

class Module;
class ModuleDefinition;
class ModuleList;
class UIManager;

// What the module framework gives the modules and views of one runtime: the modules made from the
// module list and the entitlements it declares. Module views are constructed with it.
class AppContext : public std::enable_shared_from_this<AppContext> {
public:
    // Makes one module of each class of the list, in list order (no modules when null).
    static std::shared_ptr<AppContext> make(const std::shared_ptr<ModuleList>& moduleList,
                                            std::shared_ptr<UIManager> uiManager = nullptr);
    ~AppContext();

    const std::vector<std::shared_ptr<Module>>& modules() const { return moduleInstances; }
    // The definitions of the modules, index-aligned with modules().
    const std::vector<ModuleDefinition>& definitions() const { return moduleDefinitions; }
    // The module whose definition has the name; null when none has.
    std::shared_ptr<Module> module(std::string_view name) const;
    const ModuleDefinition* definition(std::string_view name) const;

    const Entitlements& entitlements() const { return declaredEntitlements; }
    // The runtime's UI manager; null for a context without runtime.
    const std::shared_ptr<UIManager>& uiManager() const { return ui; }

private:
    AppContext() = default;
    std::vector<std::shared_ptr<Module>> moduleInstances;
    std::vector<ModuleDefinition> moduleDefinitions;
    Entitlements declaredEntitlements;
    std::shared_ptr<UIManager> ui;
};

} // namespace vorn::script

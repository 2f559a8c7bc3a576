/*
 * Builds one runtime's modules from a module list and finds them by name. The factory fills two
 * parallel vectors, and both lookups scan the definitions, so the definition's name counts, not
 * the class's.
 */
#include "platform/script/AppContext.h"

#include "platform/core/Log.h"
#include "platform/script/Module.h"
#include "platform/script/ModuleList.h"

namespace vorn::script {

std::shared_ptr<AppContext> AppContext::make(const std::shared_ptr<ModuleList>& moduleList,
                                             std::shared_ptr<UIManager> uiManager) {
    std::shared_ptr<AppContext> context(new AppContext());
    context->ui = std::move(uiManager);
    if (!moduleList) return context;
    context->declaredEntitlements = moduleList->codeSigningEntitlements();
    for (const ModuleClass& moduleClass : moduleList->moduleClasses()) {
        if (!moduleClass.make) continue;
        // The context passed here is still being filled, so a lookup through it at this point
        // finds only modules accepted earlier in the list.
        std::shared_ptr<Module> module = moduleClass.make(context);
        if (!module) continue;
        ModuleDefinition definition = module->definition();
        // The first module with a name wins. A later one has already been constructed, but is
        // dropped before either vector grows, which keeps their indexes aligned.
        if (context->definition(definition.name())) {
            core::log::error("A module named %s exists already; %s is left out",
                             {definition.name(), moduleClass.name});
            continue;
        }
        context->moduleInstances.push_back(std::move(module));
        context->moduleDefinitions.push_back(std::move(definition));
    }
    return context;
}

AppContext::~AppContext() = default;

std::shared_ptr<Module> AppContext::module(std::string_view name) const {
    for (std::size_t i = 0; i < moduleDefinitions.size(); ++i)
        if (moduleDefinitions[i].name() == name) return moduleInstances[i];
    return nullptr;
}

const ModuleDefinition* AppContext::definition(std::string_view name) const {
    for (const auto& d : moduleDefinitions)
        if (d.name() == name) return &d;
    return nullptr;
}

} // namespace vorn::script

#pragma once

#include "platform/script/ModuleDefinition.h"

#include <memory>

namespace vorn::script {

class AppContext;

// The module base: a native module that the module list names. The framework makes one per
// runtime with the application context and asks it once for its definition:
//
//     class VornHeroModule : public script::Module {
//     public:
//         using script::Module::Module;
//         script::ModuleDefinition definition() override;
//     };
//
//     script::ModuleDefinition VornHeroModule::definition() {
//         return script::ModuleDefinition("VornHero").view(
//             script::ViewDefinitionOf<VornHeroView>()
//                 .prop("colors", [](VornHeroView& v, HeroColorsRecord colors) { v.colors =
//                 std::move(colors); }) .prop("creditsHidden", &VornHeroView::setCreditsHidden)
//                 .asyncFunction("setModel", [](VornHeroView& v, std::optional<HeroModelRecord> model,
//                                               bool animated) { v.show(std::move(model), animated); }));
//     }
class Module {
public:
    explicit Module(const std::shared_ptr<AppContext>& appContext);
    virtual ~Module();

    virtual ModuleDefinition definition() = 0;

    // Null once the runtime is gone.
    std::shared_ptr<AppContext> appContext() const { return context.lock(); }

private:
    std::weak_ptr<AppContext> context;
};

} // namespace vorn::script

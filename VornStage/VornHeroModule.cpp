/*
 * Connects the script's "VornHero" view to VornHeroView, with its props and the one function that
 * changes the model.
 */
#include "VornStage/VornHeroModule.h"

#include "VornStage/VornHeroView.h"

namespace vorn {

script::ModuleDefinition VornHeroModule::definition() {
    // Colours and inset are just stored for the next build, while hiding the credits acts at once
    // through its setter.
    return script::ModuleDefinition("VornHero")
        .view(script::ViewDefinitionOf<VornHeroView>()
                  .prop("colors", [](VornHeroView& v, HeroColorsRecord c) { v.colors = std::move(c); })
                  .prop("topInset", [](VornHeroView& v, double inset) { v.topInset = inset; })
                  .prop("creditsHidden", &VornHeroView::setCreditsHidden)
                  .asyncFunction("setModel", [](VornHeroView& v, std::optional<HeroModelRecord> model,
                                                bool animated) { v.show(std::move(model), animated); }));
}

} // namespace vorn

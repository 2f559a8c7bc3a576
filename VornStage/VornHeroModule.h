#pragma once

#include "platform/script/Module.h"

namespace vorn {

// The module "VornHero": the hero banner view with its colours, top inset, credits visibility and
// the async function "setModel".
class VornHeroModule : public script::Module {
public:
    using script::Module::Module;
    script::ModuleDefinition definition() override;
};

} // namespace vorn

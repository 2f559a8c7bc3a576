#pragma once

#include "platform/script/Module.h"

namespace vorn {

// The native module "VornStage": one view, VornStageView, driven only by props.
class VornStageModule : public script::Module {
public:
    using script::Module::Module;
    script::ModuleDefinition definition() override;
};

} // namespace vorn

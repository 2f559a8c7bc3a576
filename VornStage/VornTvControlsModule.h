#pragma once

#include "platform/script/Module.h"

namespace vorn {

// The module "VornTvButton": the television button frame around the script's children.
class VornTvButtonModule : public script::Module {
public:
    using script::Module::Module;
    script::ModuleDefinition definition() override;
};

// The module "VornTvSeekbar": the television seek bar.
class VornTvSeekbarModule : public script::Module {
public:
    using script::Module::Module;
    script::ModuleDefinition definition() override;
};

} // namespace vorn

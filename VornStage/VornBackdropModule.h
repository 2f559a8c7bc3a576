#pragma once

#include "platform/script/Module.h"

namespace vorn {

// "VornBackdrop": the backdrop view with its pictures and trailers.
class VornBackdropModule : public script::Module {
public:
    using script::Module::Module;
    script::ModuleDefinition definition() override;
};

} // namespace vorn

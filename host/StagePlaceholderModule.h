#pragma once

#include "platform/script/Module.h"

#include <algorithm>
#include <cstddef>

namespace vorn {

template <std::size_t N> struct StageModuleName {
    char text[N];
    constexpr StageModuleName(const char (&s)[N]) { std::copy_n(s, N, text); }
};

// Holds a stage module's place in the module list under its module name, with no view, until the
// stage interface's own module class takes it.
template <StageModuleName ModuleName> class StagePlaceholderModule : public script::Module {
public:
    using script::Module::Module;
    script::ModuleDefinition definition() override { return script::ModuleDefinition(ModuleName.text); }
};

using VornBackdropPlaceholder = StagePlaceholderModule<"VornBackdrop">;

} // namespace vorn

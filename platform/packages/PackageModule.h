#pragma once

#include "platform/script/AppDelegateSubscriber.h"
#include "platform/script/Module.h"
#include "platform/script/RootViewControllerHandler.h"

#include <algorithm>
#include <cstddef>

namespace vorn::packages {

// A module name as a template argument.
template <std::size_t N> struct Name {
    char text[N];
    constexpr Name(const char (&s)[N]) { std::copy_n(s, N, text); }
};

// A stand-in for a native feature package that only the script uses: a module of that name with
// nothing in it. The script sees the module exist; the feature itself is not part of this build.
template <Name ModuleName> class PackageModule : public script::Module {
public:
    using script::Module::Module;
    script::ModuleDefinition definition() override { return script::ModuleDefinition(ModuleName.text); }
};

// A feature package's application-event subscriber; it handles none of the events.
template <Name PackageName> class PackageSubscriber : public script::AppDelegateSubscriber {
public:
    static constexpr const char* packageName = PackageName.text;
};

// The screen-orientation package's root-view handler; the orientation is the screen's, so it does
// nothing with the root view.
class ScreenOrientationRootViewHandler : public script::RootViewControllerHandler {};

} // namespace vorn::packages

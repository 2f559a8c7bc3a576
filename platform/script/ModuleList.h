#pragma once

#include "platform/script/Entitlements.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vorn::script {

class AppContext;
class AppDelegateSubscriber;
class Module;
class RootViewControllerHandler;

// A module class: its name and how the framework makes one module of it with the application
// context (the class's constructor taking the context).
struct ModuleClass {
    std::string name;
    std::function<std::shared_ptr<Module>(const std::shared_ptr<AppContext>& appContext)> make;

    template <typename T> static ModuleClass of(std::string name) {
        return {std::move(name), [](const std::shared_ptr<AppContext>& c) { return std::make_shared<T>(c); }};
    }
};

struct SubscriberClass {
    std::string name;
    std::function<std::shared_ptr<AppDelegateSubscriber>()> make;

    template <typename T> static SubscriberClass of(std::string name) {
        return {std::move(name), [] { return std::make_shared<T>(); }};
    }
};

struct RootViewControllerHandlerClass {
    std::string name;
    std::function<std::shared_ptr<RootViewControllerHandler>()> make;

    template <typename T> static RootViewControllerHandlerClass of(std::string name) {
        return {std::move(name), [] { return std::make_shared<T>(); }};
    }
};

// The application's configuration of the module framework. The build registers one subclass under
// the fixed class name with a static ClassRegistration<ModuleList, T> (ClassRegistry.h); the
// framework makes an instance whenever it needs the answers.
class ModuleList {
public:
    static constexpr const char* fixedClassName = "VornModulesProvider";

    virtual ~ModuleList();

    virtual std::vector<ModuleClass> moduleClasses() const;
    virtual std::vector<SubscriberClass> appDelegateSubscribers() const;
    // Pairs of a feature package's name and its handler class.
    virtual std::vector<std::pair<std::string, RootViewControllerHandlerClass>>
    rootViewControllerHandlers() const;
    virtual Entitlements codeSigningEntitlements() const;

    // A new instance of the class registered under the fixed class name; null when there is none.
    static std::shared_ptr<ModuleList> find();
};

} // namespace vorn::script

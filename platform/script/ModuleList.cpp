/*
 * Gives empty answers by default, so that an application's subclass overrides just the lists it
 * has something for, and obtains that subclass from the class registry by its fixed name.
 */
#include "platform/script/ModuleList.h"

#include "platform/script/ClassRegistry.h"

namespace vorn::script {

ModuleList::~ModuleList() = default;

std::vector<ModuleClass> ModuleList::moduleClasses() const {
    return {};
}

std::vector<SubscriberClass> ModuleList::appDelegateSubscribers() const {
    return {};
}

std::vector<std::pair<std::string, RootViewControllerHandlerClass>>
ModuleList::rootViewControllerHandlers() const {
    return {};
}

Entitlements ModuleList::codeSigningEntitlements() const {
    return {};
}

std::shared_ptr<ModuleList> ModuleList::find() {
    return ClassRegistry<ModuleList>::shared().make(fixedClassName);
}

} // namespace vorn::script

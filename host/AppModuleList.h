#pragma once

#include "platform/script/ModuleList.h"

namespace vorn {

// The module list: registered under the framework's fixed class name, it names the 38 module
// classes (the feature packages', then the five stage modules), the 7 application-event
// subscribers, the one root-view handler and the entitlements read from "{}". Each answer is built
// afresh on every request.
class AppModuleList : public script::ModuleList {
public:
    std::vector<script::ModuleClass> moduleClasses() const override;
    std::vector<script::SubscriberClass> appDelegateSubscribers() const override;
    std::vector<std::pair<std::string, script::RootViewControllerHandlerClass>>
    rootViewControllerHandlers() const override;
    script::Entitlements codeSigningEntitlements() const override;
};

} // namespace vorn

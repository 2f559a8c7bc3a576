/*
 * Creates the process's single cast context and hands out a plain pointer to it, which stays owned
 * here. The stored pointer has no lock, so set-up and reads belong on one thread.
 */
#include "platform/cast/CastContext.h"

#include "platform/core/Bundle.h"
#include "platform/core/Log.h"

#include <algorithm>

namespace vorn::cast {
namespace {

std::unique_ptr<CastContext>& shared() {
    static std::unique_ptr<CastContext> context;
    return context;
}

} // namespace

bool CastContext::setSharedInstance(const CastOptions& options) {
    if (shared()) {
        core::log::error("The cast context is set up already; a second set-up is refused");
        return false;
    }
    std::vector<std::string> declared;
    if (auto bundle = core::Bundle::main()) declared = bundle->localNetworkServices();
    // For the id "CC1AD845" this looks for "_googlecast._tcp" and "_CC1AD845._googlecast._tcp".
    // Each missing type is logged separately and set-up goes on; with no package, both count as
    // missing.
    for (const std::string& type : requiredServiceTypes(options.discoveryCriteria.applicationId()))
        if (std::find(declared.begin(), declared.end(), type) == declared.end())
            core::log::info("Casting: the package does not declare the local network service " + type +
                            "; receivers may not be found");
    shared() = std::make_unique<CastContext>(options);
    return true;
}

CastContext* CastContext::sharedInstance() {
    return shared().get();
}

std::vector<std::string> CastContext::requiredServiceTypes(const std::string& applicationId) {
    return {"_googlecast._tcp", "_" + applicationId + "._googlecast._tcp"};
}

} // namespace vorn::cast

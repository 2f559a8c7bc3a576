/*
 * Asks the shared view manager registry on each call and keeps no list.
 */
#include "platform/script/DependencyProvider.h"

#include "platform/script/ViewManager.h"

namespace vorn::script {

std::vector<std::string> DependencyProvider::viewManagerNames() const {
    return ViewManagerRegistry::shared().moduleNames();
}

} // namespace vorn::script

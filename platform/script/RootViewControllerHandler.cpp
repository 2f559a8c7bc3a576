/*
 * Gives the hook an empty default, so a handler may override nothing.
 */
#include "platform/script/RootViewControllerHandler.h"

namespace vorn::script {

RootViewControllerHandler::~RootViewControllerHandler() = default;

void RootViewControllerHandler::didCreateRootView(ui::View&) {}

} // namespace vorn::script

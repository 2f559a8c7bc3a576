/*
 * Holds the application context weakly, so a module does not prolong its life.
 */
#include "platform/script/Module.h"

namespace vorn::script {

Module::Module(const std::shared_ptr<AppContext>& appContext) : context(appContext) {}

Module::~Module() = default;

} // namespace vorn::script

#pragma once

#include <cstdint>

namespace vorn::script {

// The runtime's number for a native view it made (script-created views and root views alike).
using ViewTag = std::int64_t;

} // namespace vorn::script

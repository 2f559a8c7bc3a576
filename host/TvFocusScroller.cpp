#include "host/TvFocusScroller.h"

namespace vorn {

void TvFocusScroller::install() {}

} // namespace vorn

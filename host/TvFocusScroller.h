#pragma once

namespace vorn {

// Focus movement is not part of this build: installing the scroller does nothing.
class TvFocusScroller {
public:
    static void install();
};

} // namespace vorn

#pragma once

#include "platform/ui/WindowBackend.h"

namespace vorn::ui {

// Renders nothing by itself; the window is composited when a snapshot is asked for.
class HeadlessBackend final : public WindowBackend {
public:
    bool presentsFrames() const override { return false; }
};

} // namespace vorn::ui

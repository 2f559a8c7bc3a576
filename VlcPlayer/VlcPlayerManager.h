#pragma once

#include "VlcPlayer/VlcPlayerView.h"
#include "platform/script/ViewManager.h"

#include <memory>

namespace vorn {

// Registers "VlcPlayer" with the script runtime at load time: its props with the runtime's type
// names, its five events, the view factory and the exported method "seek". Holds no state.
class VlcPlayerManager : public script::ViewManager {
public:
    // Made when the runtime starts: libVLC's instance for the players starts being made then, so
    // that the first playback does not wait for it.
    VlcPlayerManager();
    std::shared_ptr<ui::View> view() override;
    // seek:toSeconds:, on the script thread: the seek happens in a UI block on the main thread.
    void seek(script::ViewTag viewTag, double seconds);

    static void describe(script::ViewManagerSpec<VlcPlayerManager, VlcPlayerView>& spec);
};

} // namespace vorn

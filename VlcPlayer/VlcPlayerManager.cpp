/*
 * Binds the video view to the script runtime. A static object registers the name while the program
 * loads, and describe then ties each prop and event to a member of the view. Props go straight to
 * the view's setters, while seek arrives with a view tag and has to find its view first.
 */
#include "VlcPlayer/VlcPlayerManager.h"

#include "platform/media/VlcMediaPlayer.h"
#include "platform/script/UIManager.h"

namespace vorn {

namespace {
const script::ViewManagerRegistration<VlcPlayerManager, VlcPlayerView> registration("VlcPlayer");
} // namespace

VlcPlayerManager::VlcPlayerManager() {
    // Uses the same option list that the view's constructor hands to its player, so the instance
    // prepared here is one made for those options.
    media::VlcMediaPlayer::prepare(VlcPlayerView::playerOptions());
}

std::shared_ptr<ui::View> VlcPlayerManager::view() {
    return VlcPlayerView::make();
}

void VlcPlayerManager::seek(script::ViewTag viewTag, double seconds) {
    uiManager().addUIBlock([viewTag, seconds](script::UIManager&, const script::ViewRegistry& viewRegistry) {
        // A tag that finds no view, or a view of another class, gives a null pointer here, and the
        // seek is dropped without an error.
        if (auto view = std::dynamic_pointer_cast<VlcPlayerView>(viewRegistry.find(viewTag)))
            view->seekToSeconds(seconds);
    });
}

void VlcPlayerManager::describe(script::ViewManagerSpec<VlcPlayerManager, VlcPlayerView>& spec) {
    spec.prop<script::prop::Dictionary>("source", &VlcPlayerView::setSource)
        .prop<script::prop::Boolean>("paused", &VlcPlayerView::setPaused, &VlcPlayerView::paused)
        .prop<script::prop::Array>("textTracks", &VlcPlayerView::setTextTracks)
        .prop<script::prop::Integer>("selectedAudioIndex", &VlcPlayerView::setSelectedAudioIndex,
                                     &VlcPlayerView::selectedAudioIndex)
        .prop<script::prop::Integer>("selectedSubtitleIndex", &VlcPlayerView::setSelectedSubtitleIndex,
                                     &VlcPlayerView::selectedSubtitleIndex)
        .prop<script::prop::Boolean>("muted", &VlcPlayerView::setMuted, &VlcPlayerView::muted)
        .prop<script::prop::Float>("volume", &VlcPlayerView::setVolume, &VlcPlayerView::volume)
        .prop<script::prop::Boolean>("fill", &VlcPlayerView::setFill, &VlcPlayerView::fill)
        .event("onVlcLoad", &VlcPlayerView::setOnVlcLoad)
        .event("onVlcProgress", &VlcPlayerView::setOnVlcProgress)
        .event("onVlcBuffer", &VlcPlayerView::setOnVlcBuffer)
        .event("onVlcEnd", &VlcPlayerView::setOnVlcEnd)
        .event("onVlcError", &VlcPlayerView::setOnVlcError)
        .method("seek", &VlcPlayerManager::seek);
}

} // namespace vorn

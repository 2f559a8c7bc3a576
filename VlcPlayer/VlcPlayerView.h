/*
 * Declares the video view and the state it keeps between script props, window changes and player
 * events. Setters store what the script asked for, so a value that comes too early can still be
 * applied once playback starts or the view enters a window. The player answers through the
 * delegate interface, and the view passes the news on through the event blocks.
 */
#pragma once

#include "platform/core/Value.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/PlayerDelegate.h"
#include "platform/script/ViewManager.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorn::core {
// A declaration is enough for the shared pointer member; the source file includes the full type.
class Timer;
}

namespace vorn {

// The video view that the script shows as "VlcPlayer": plays one media URL at a time through libVLC,
// draws the video into itself and reports load, progress, buffering, end and error to the script.
// Main thread only.
class VlcPlayerView : public ui::View, public media::PlayerDelegate {
public:
    // Makes the view's player from the global option strings.
    using PlayerFactory =
        std::function<std::shared_ptr<media::MediaPlayer>(std::vector<std::string> options)>;

    // The global option strings the view's player is made with.
    static const std::vector<std::string>& playerOptions();

    // The view with its player (libVLC's, unless a factory is given), which draws into it.
    static std::shared_ptr<VlcPlayerView> make(gfx::Rect frame = {}, const PlayerFactory& factory = {});
    // Leaves the player without a drawable, so views are made through make, which sets it.
    VlcPlayerView(gfx::Rect frame, const PlayerFactory& factory); // initWithFrame:
    ~VlcPlayerView() override;                                    // dealloc
    const char* className() const override { return "VlcPlayerView"; }

    void setSource(core::Value source);
    void setTextTracks(core::Value textTracks);
    void setPaused(bool paused);
    void setMuted(bool muted);
    void setVolume(float volume);
    void applyAudioLevel();
    void setFill(bool fill);
    void applyFill();
    void layoutSubviews() override;
    void setSelectedAudioIndex(std::int64_t index);
    void setSelectedSubtitleIndex(std::int64_t index);
    void seekToSeconds(double seconds);
    void didMoveToWindow() override;
    void startProgressTimer();
    void stopProgressTimer();
    void emitProgress();
    void mediaPlayerStateChanged(media::MediaPlayer& player) override;
    void emitLoad();

    // A block may be empty: each one is tested before it is called.
    void setOnVlcLoad(script::BubblingEventBlock block) { _onVlcLoad = std::move(block); }
    void setOnVlcProgress(script::BubblingEventBlock block) { _onVlcProgress = std::move(block); }
    void setOnVlcBuffer(script::BubblingEventBlock block) { _onVlcBuffer = std::move(block); }
    void setOnVlcEnd(script::BubblingEventBlock block) { _onVlcEnd = std::move(block); }
    void setOnVlcError(script::BubblingEventBlock block) { _onVlcError = std::move(block); }

    const core::Value& source() const { return _source; }
    const core::Value& textTracks() const { return _textTracks; }
    bool paused() const { return _paused; }
    bool muted() const { return _muted; }
    float volume() const { return _volume; }
    bool fill() const { return _fill; }
    std::int64_t selectedAudioIndex() const { return _selectedAudioIndex; }
    std::int64_t selectedSubtitleIndex() const { return _selectedSubtitleIndex; }
    const script::BubblingEventBlock& onVlcLoad() const { return _onVlcLoad; }
    const script::BubblingEventBlock& onVlcProgress() const { return _onVlcProgress; }
    const script::BubblingEventBlock& onVlcBuffer() const { return _onVlcBuffer; }
    const script::BubblingEventBlock& onVlcEnd() const { return _onVlcEnd; }
    const script::BubblingEventBlock& onVlcError() const { return _onVlcError; }

    const std::shared_ptr<media::MediaPlayer>& player() const { return _player; }
    // Back to 0 once the first Playing state of the source has used it.
    double pendingStartSeconds() const { return _pendingStartSeconds; }
    bool hasProgressTimer() const { return _progressTimer != nullptr; }

private:
    // `audio` picks the list that `index` counts in; only subtitles can be switched off with a
    // negative index.
    void selectTrack(std::int64_t index, bool audio);

    // Set in the constructor and not replaced afterwards; the methods use it without a null test.
    std::shared_ptr<media::MediaPlayer> _player;
    // Set at the first Playing state of a source even when there is no load block to call.
    bool _hasReportedLoad = false;
    // Its callback holds the view, so the view cannot be destroyed until the timer has been
    // stopped.
    std::shared_ptr<core::Timer> _progressTimer;
    double _pendingStartSeconds = 0;
    // True while playback waits for a window. Entering a window reads and clears it.
    bool _pausedOffWindow = false;
    // What the script asked for, not what the player does: it stays false when leaving the window
    // pauses playback.
    bool _paused = false;
    bool _muted = false;
    bool _fill = false;
    // Kept within 0 to 1, where 1 is sent to the player as 100.
    float _volume = 1.0f;
    // The last value given, even one that could not be played.
    core::Value _source;
    core::Value _textTracks;
    // Both indexes start at -1, which keeps the player's choice for audio but means no subtitles
    // for the other.
    std::int64_t _selectedAudioIndex = -1;
    std::int64_t _selectedSubtitleIndex = -1;
    script::BubblingEventBlock _onVlcLoad;
    script::BubblingEventBlock _onVlcProgress;
    script::BubblingEventBlock _onVlcBuffer;
    script::BubblingEventBlock _onVlcEnd;
    script::BubblingEventBlock _onVlcError;
};

} // namespace vorn

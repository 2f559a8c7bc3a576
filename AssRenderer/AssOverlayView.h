#pragma once

#include "platform/core/DispatchQueue.h"
#include "platform/gfx/Image.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/View.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vorn {

// A transparent view that draws the subtitles of an ASS/SSA file over whatever lies below it, in step
// with the playback time the script passes. Loading, font set-up and rendering run on a serial render
// queue of its own; a display link asks for one frame per display refresh. Every overlay shares the
// process-wide subtitle renderer: the last one to load or resize decides what all of them render, and
// tearing any one down ends the renderer for all.
class AssOverlayView : public ui::View {
public:
    static std::shared_ptr<AssOverlayView> make(gfx::Rect frame = {});
    explicit AssOverlayView(gfx::Rect frame = {});
    ~AssOverlayView() override;
    const char* className() const override { return "AssOverlayView"; }

    void layoutSubviews() override;
    // The package's subtitle font copied into the documents folder (once); none without one.
    std::optional<std::string> copyBundledFont();
    void setSubtitlePath(const std::optional<std::string>& path);
    void setTime(int64_t timeMs);
    void setFontsDir(const std::optional<std::string>& dir);
    void startDisplayLink();
    void stopDisplayLink();
    void renderTick(ui::DisplayLink& link);
    int64_t interpolatedTimeMs() const;
    void drawRect(gfx::GraphicsContext& ctx, const gfx::Rect& rect) override;
    void removeFromSuperview() override;

    // Inspection (tests, benchmarks): main thread unless noted.
    int32_t bitmapWidth() const { return _bitmapWidth; }
    int32_t bitmapHeight() const { return _bitmapHeight; }
    bool hasDisplayLink() const { return _displayLink != nullptr; }
    const std::shared_ptr<core::DispatchQueue>& renderQueue() const { return _renderQueue; }
    std::shared_ptr<gfx::Image> displayImage() const; // any thread
    std::optional<std::string> currentSubtitlePath(); // waits for the render queue

private:
    void commonInit();
    std::shared_ptr<AssOverlayView> self();
    // Queues work that holds the view until it has run; the view's reference goes back to the main
    // queue afterwards, so the view never ends on the render queue.
    void onRenderQueue(std::function<void(AssOverlayView&)> work);
    void resizeBuffers(int32_t w, int32_t h); // render queue
    void initialize(int32_t w, int32_t h);    // render queue
    void render(int64_t timeMs, int32_t w, int32_t h);

    std::unique_ptr<uint32_t[]> _frontPixels;
    std::unique_ptr<uint32_t[]> _backPixels;
    int32_t _bitmapWidth = 0;
    int32_t _bitmapHeight = 0;
    std::shared_ptr<ui::DisplayLink> _displayLink;
    std::shared_ptr<core::DispatchQueue> _renderQueue;
    bool _isInitialized = false;
    std::optional<std::string> _pendingSubtitlePath;
    std::optional<std::string> _currentSubtitlePath;
    std::optional<std::string> _pendingFontsDir; // written on the main thread, read by initialisation
    int64_t _lastReceivedTimeMs = 0;
    double _lastReceivedWallClock = 0;
    bool _isPlaying = true;
    int64_t _currentTimeMs = 0;
    std::shared_ptr<gfx::Image> _displayImage;
    // The bridge's result for the frame in the front buffer; -1: none yet. Render queue only.
    int32_t _shownResult = -1;
    // Guards the buffer pointers, the image and the pending fonts directory. The buffers' pixels
    // are written on the render queue only.
    mutable std::mutex _bufferLock;
    // A render task is queued and has not started: further ticks skip instead of piling up behind it.
    std::atomic<bool> _renderWaiting{false};
};

} // namespace vorn

#include "AssRenderer/AssOverlayView.h"

#include "AssRenderer/AssRendererBridge.h"

#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vorn {

namespace {

// Rendering and memory stay bounded whatever the view's size and the screen's scale: the frame is
// stretched over the view when drawn.
constexpr double kMaxPixels = 921600; // 1280 x 720
constexpr int64_t kMaxExtrapolationMs = 500;

std::string renderQueueLabel() {
    return core::Bundle::main()->identifier() + ".assrender";
}

// Truncates toward 0; sizes that are not finite or not below the 32-bit limit give 0 or the limit.
int32_t pixels(double points, double scale) {
    double v = std::trunc(points * scale);
    if (!(v >= 1)) return 0;
    return v >= double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                            : int32_t(v);
}

int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return out;
}

} // namespace

std::shared_ptr<AssOverlayView> AssOverlayView::make(gfx::Rect frame) {
    return std::make_shared<AssOverlayView>(frame);
}

AssOverlayView::AssOverlayView(gfx::Rect frame) : View(frame) {
    commonInit();
}

void AssOverlayView::commonInit() {
    setBackgroundColor(gfx::Color::clear());
    setOpaque(false);
    // Touches reach the views below.
    setUserInteractionEnabled(false);
    _renderQueue = core::DispatchQueue::makeSerial(renderQueueLabel());
    _isPlaying = true;
}

AssOverlayView::~AssOverlayView() {
    if (_displayLink) {
        _displayLink->invalidate();
        _displayLink.reset();
    }
    // The renderer goes after every task queued before this point. Tasks hand the view back to the
    // main queue, so this runs there; should it run on the render queue, nothing is left before it.
    if (_renderQueue->isCurrent())
        ass_bridge_destroy();
    else
        _renderQueue->sync([] { ass_bridge_destroy(); });
    std::lock_guard lock(_bufferLock);
    _frontPixels.reset();
    _backPixels.reset();
    _displayImage.reset();
}

// Queued work holds the view until it has run. A view not owned by a shared pointer has nothing to
// hold, and queues nothing.
std::shared_ptr<AssOverlayView> AssOverlayView::self() {
    return std::static_pointer_cast<AssOverlayView>(weak_from_this().lock());
}

void AssOverlayView::layoutSubviews() {
    View::layoutSubviews();
    auto host = window();
    double scale = host ? host->screen().scale() : 0;
    if (scale == 0) scale = ui::Screen::main().scale();

    gfx::Rect b = bounds();
    int32_t w = pixels(b.width(), scale);
    int32_t h = pixels(b.height(), scale);
    if (w < 1 || h < 1) return;
    double area = double(w) * double(h);
    if (area > kMaxPixels) {
        double f = std::sqrt(kMaxPixels / area);
        w = int32_t(std::trunc(w * f));
        h = int32_t(std::trunc(h * f));
    }
    if (w == _bitmapWidth && h == _bitmapHeight) return;
    if (!self()) return;
    _bitmapWidth = w;
    _bitmapHeight = h;
    // Sizes are stored and tasks queued here, in order, so a render task always finds buffers of the
    // size it captured, and no buffer is replaced while a frame is rendered into it.
    onRenderQueue([w, h](AssOverlayView& view) {
        view.resizeBuffers(w, h);
        if (!view._isInitialized)
            view.initialize(w, h);
        else
            ass_bridge_update_size(w, h);
    });
}

void AssOverlayView::onRenderQueue(std::function<void(AssOverlayView&)> work) {
    auto view = self();
    if (!view) return;
    _renderQueue->async([view = std::move(view), work = std::move(work)]() mutable {
        work(*view);
        // The task may hold the last reference, and a view ends on the main thread.
        core::DispatchQueue::main().async([view = std::move(view)] {});
    });
}

void AssOverlayView::resizeBuffers(int32_t w, int32_t h) {
    std::size_t count = std::size_t(std::max(w, 0)) * std::size_t(std::max(h, 0));
    _shownResult = -1;
    std::lock_guard lock(_bufferLock);
    _frontPixels.reset();
    _backPixels.reset();
    _displayImage.reset();
    _frontPixels = std::make_unique<uint32_t[]>(count);
    _backPixels = std::make_unique<uint32_t[]>(count);
}

void AssOverlayView::initialize(int32_t w, int32_t h) {
    auto bundle = core::Bundle::main();
    std::optional<std::string> font = bundle->pathForResource("subfont", "ttf");
    if (!font) font = copyBundledFont();
    ass_bridge_init(w, h, font ? font->c_str() : "");
    _isInitialized = true;

    std::optional<std::string> fontsDir;
    {
        std::lock_guard lock(_bufferLock);
        fontsDir = _pendingFontsDir;
    }
    if (fontsDir) ass_bridge_set_fonts_dir(fontsDir->c_str());

    if (_pendingSubtitlePath) {
        if (ass_bridge_load_file(_pendingSubtitlePath->c_str())) {
            _currentSubtitlePath = _pendingSubtitlePath;
            startDisplayLink();
        }
        _pendingSubtitlePath.reset();
    }
}

std::optional<std::string> AssOverlayView::copyBundledFont() {
    auto bundle = core::Bundle::main();
    std::optional<std::string> source = bundle->pathForResource("subfont", "ttf", "fonts");
    if (!source) source = bundle->pathForResource("subfont", "ttf");
    if (!source) return std::nullopt;
    std::string destination = core::paths::join(core::paths::documentsDirectory(), "subfont.ttf");
    // A copy left by an earlier run is used unchanged; a failed copy still names the destination.
    if (!core::paths::fileExists(destination)) core::paths::copyFile(*source, destination);
    return destination;
}

void AssOverlayView::setSubtitlePath(const std::optional<std::string>& path) {
    if (!path || path->empty()) return;
    onRenderQueue([path = *path](AssOverlayView& view) {
        if (!view._isInitialized) {
            view._pendingSubtitlePath = path;
            return;
        }
        // A failed load leaves the renderer without a track, so frames come out empty.
        if (ass_bridge_load_file(path.c_str())) {
            view._currentSubtitlePath = path;
            view.startDisplayLink();
        }
    });
}

void AssOverlayView::setFontsDir(const std::optional<std::string>& dir) {
    if (!self() || !dir || dir->empty()) return;
    {
        std::lock_guard lock(_bufferLock);
        _pendingFontsDir = *dir;
    }
    onRenderQueue([dir = *dir](AssOverlayView& view) {
        // Before initialisation the pending directory is applied by it.
        if (!view._isInitialized) return;
        ass_bridge_set_fonts_dir(dir.c_str());
        if (view._currentSubtitlePath) ass_bridge_load_file(view._currentSubtitlePath->c_str());
    });
}

void AssOverlayView::setTime(int64_t timeMs) {
    _lastReceivedTimeMs = timeMs;
    _currentTimeMs = timeMs;
    _lastReceivedWallClock = core::RunLoop::main().now();
    _isPlaying = true;
}

int64_t AssOverlayView::interpolatedTimeMs() const {
    if (_isPlaying && _lastReceivedWallClock != 0) {
        double elapsedSeconds = core::RunLoop::main().now() - _lastReceivedWallClock;
        // Capped before the conversion, so that no clock reading can overflow it.
        double elapsed = std::trunc(std::min(elapsedSeconds * 1000, double(kMaxExtrapolationMs)));
        return saturatingAdd(_lastReceivedTimeMs, int64_t(std::max(elapsed, -1e18)));
    }
    return _currentTimeMs;
}

void AssOverlayView::startDisplayLink() {
    // The display link lives on the main thread; only there is it looked at and made.
    auto view = self();
    if (!view) return;
    core::DispatchQueue::main().async([view] {
        // A load that finishes after the view left its superview must not start it again: the link
        // would hold a view that nothing shows, for good.
        if (view->_displayLink || !view->superview()) return;
        // The link holds the view while it runs; leaving the superview stops it.
        view->_displayLink = ui::DisplayLink::make([view](ui::DisplayLink& link) { view->renderTick(link); });
        view->_displayLink->addToMainRunLoop(core::RunLoopMode::Common);
    });
}

void AssOverlayView::stopDisplayLink() {
    auto view = self();
    if (!view) return;
    core::DispatchQueue::main().async([view] {
        if (view->_displayLink) view->_displayLink->invalidate();
        view->_displayLink.reset();
    });
}

void AssOverlayView::renderTick(ui::DisplayLink&) {
    // While one render task still waits, another would only queue up behind it with an older time.
    if (!self() || _renderWaiting.exchange(true)) return;
    int64_t timeMs = interpolatedTimeMs();
    int32_t w = _bitmapWidth;
    int32_t h = _bitmapHeight;
    onRenderQueue([timeMs, w, h](AssOverlayView& view) {
        view._renderWaiting = false;
        view.render(timeMs, w, h);
    });
}

void AssOverlayView::render(int64_t timeMs, int32_t w, int32_t h) {
    uint32_t* back = nullptr;
    const uint32_t* front = nullptr;
    {
        std::lock_guard lock(_bufferLock);
        back = _backPixels.get();
        front = _frontPixels.get();
    }
    if (!back || w < 1 || h < 1) return;
    // Outside the lock: only the render queue writes the buffers.
    int32_t result = ass_bridge_render_frame(timeMs, back, w, h, w);
    // The same frame as the one shown (most refreshes between two subtitle changes): nothing to swap,
    // make or redraw, so the window is not composited again for it. The comparison only reads
    // buffers that the render queue alone writes, so drawing never waits for it.
    if (result == _shownResult && front &&
        (result == 0 || std::memcmp(back, front, std::size_t(w) * std::size_t(h) * sizeof(uint32_t)) == 0))
        return;
    {
        std::lock_guard lock(_bufferLock);
        std::swap(_frontPixels, _backPixels);
        _displayImage.reset();
        if (result == 1 && _frontPixels) {
            auto image = gfx::Image::fromPremultiplied(_frontPixels.get(), w, h, w);
            if (image) image->setSource("buffer");
            _displayImage = std::move(image);
        }
    }
    _shownResult = result;
    if (auto view = self()) core::DispatchQueue::main().async([view] { view->setNeedsDisplay(); });
}

void AssOverlayView::drawRect(gfx::GraphicsContext& ctx, const gfx::Rect&) {
    std::shared_ptr<gfx::Image> image;
    {
        std::lock_guard lock(_bufferLock);
        image = _displayImage;
    }
    if (!image) return;
    // Stretched over the whole view; the context's y axis points down, so buffer row 0 is at the top.
    ctx.drawImage(*image, bounds());
}

void AssOverlayView::removeFromSuperview() {
    stopDisplayLink();
    View::removeFromSuperview();
}

std::shared_ptr<gfx::Image> AssOverlayView::displayImage() const {
    std::lock_guard lock(_bufferLock);
    return _displayImage;
}

std::optional<std::string> AssOverlayView::currentSubtitlePath() {
    std::optional<std::string> path;
    _renderQueue->sync([&] { path = _currentSubtitlePath; });
    return path;
}

} // namespace vorn

/*
 * Crossfades item pictures between two stacked image views and plays a trailer in a video view
 * above them, with two gradient shades over both. A picture goes from show through a load or
 * decode to arrive, which drops an image whose view is no longer the front one. A trailer goes
 * from playTrailer to trailerReady, then through checkEnd or the end notification to endTrailer,
 * whose fade finishes in releaseTrailer. The callbacks of a trailer hold weak references and most
 * compare their player with the current one, so a late one cannot touch a successor.
 * releaseTrailer is the single teardown, and it sends no event itself.
 */
#include "VornStage/VornBackdropView.h"

#include "VornStage/ColorText.h"
#include "platform/core/Bundle.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Timer.h"
#include "platform/core/Url.h"
#include "platform/images/ImageDecoder.h"
#include "platform/images/ImageManager.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Transaction.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// Needs a view that a shared_ptr already owns, so neither the constructor nor the destructor may
// reach it. The cast holds because the argument is itself a VornBackdropView.
std::weak_ptr<VornBackdropView> weakOf(VornBackdropView& view) {
    return std::static_pointer_cast<VornBackdropView>(view.shared_from_this());
}

// The volume ramp ticks 20 times a second; its durations are at most a few seconds, and the
// count is held so that no duration can make it unrepresentable.
int rampSteps(double duration) {
    // A duration of 2 s gives 40 steps, 0.6 s gives 12 and 0.3 s gives 6.
    const double steps = std::floor(duration * 20);
    // The negated test also catches NaN, which fails every comparison. Anything under 0.05 s
    // becomes a single step, so the division by the step count in rampVolume never meets 0.
    if (!(steps >= 1)) return 1;
    return static_cast<int>(std::min(steps, 1e6));
}

} // namespace

VornBackdropView::VornBackdropView(const std::shared_ptr<script::AppContext>& appContext)
    : script::ModuleView(appContext) {
    setBackgroundColor(gfx::Color::black());
    setClipsToBounds(true);
    setUserInteractionEnabled(false); // the backdrop never takes touches

    holder->setUserInteractionEnabled(false);
    addSubview(holder);
    // Both pictures start hidden inside the holder, in index order, and the video view is added
    // after the holder so that it draws over them.
    for (const auto& pic : pics) {
        pic->setContentMode(ui::ContentMode::ScaleAspectFill);
        pic->setClipsToBounds(true);
        pic->setAlpha(0);
        holder->addSubview(pic);
    }

    videoView->setUserInteractionEnabled(false);
    videoView->setAlpha(0);
    videoView->setBackgroundColor(gfx::Color::clear());
    addSubview(videoView);

    const gfx::Color black = gfx::Color::black();
    vignette->setColors({black.withAlpha(0.681), black.withAlpha(0.549), black.withAlpha(0.791)});
    vignette->setLocations({0, 0.38, 1});
    // After the subviews, so the shades lie over the pictures and the video.
    layer()->addSublayer(vignette);
    layer()->addSublayer(bottomFade);

    // Gives the bottom fade its colours before any background has been set.
    setBackground("#000000");
}

VornBackdropView::~VornBackdropView() {
    // The end-of-item observer is registered with the process-wide notification centre.
    releaseTrailer();
}

void VornBackdropView::layoutSubviews() {
    ui::View::layoutSubviews();
    const gfx::Rect b = bounds();
    holder->setFrame(b);
    for (const auto& pic : pics)
        pic->setFrame(b);
    videoView->setFrame(b);
    // The player layer and the shades are bare layers, so their frames are set with actions off to
    // keep them in step with the views they cover.
    ui::Transaction::withoutActions([&] {
        if (playerLayer) playerLayer->setFrame(videoView->bounds());
        vignette->setFrame(b);
        // Covers the lower half only: a view 1080 high puts it at y 540 with height 540.
        bottomFade->setFrame({0, b.height() * 0.5, b.width(), b.height() * 0.5});
    });
}

void VornBackdropView::willMoveToWindow(ui::Window* newWindow) {
    script::ModuleView::willMoveToWindow(newWindow);
    if (!newWindow) releaseTrailer();
}

void VornBackdropView::setBackground(const std::string& text) {
    const gfx::Color color = colorFromHex(text).value_or(gfx::Color::black());
    // The transparent end is the same colour with alpha 0, not a clear black, so the blend changes
    // only in opacity and never in hue.
    bottomFade->setColors({color.withAlpha(0), color});
    bottomFade->setLocations({0, 1});
}

void VornBackdropView::setWallpaper(std::optional<std::string> value) {
    wallpaper = std::move(value);
    // An item on screen keeps its picture. The new wallpaper is then only stored, for the next
    // show without a url.
    if (!shownId && !shownUrl) show(std::nullopt, std::nullopt, false);
}

void VornBackdropView::show(std::optional<std::string> url, std::optional<std::string> id, bool animated) {
    if (id && id == shownId && shownUrl) return; // the same item: its picture stays, whatever the url
    // A missing id differs from every trailer id, so showing no item ends the trailer too. The
    // ending fade runs on while the pictures change beneath it.
    if (player && id != trailerId) endTrailer("stopped", 0.6);

    // What is drawn and what is remembered differ: shownUrl keeps only the url that was passed in.
    // An item shown on the wallpaper thus has no shownUrl, and a later show of the same id with a
    // url passes the first test and replaces the wallpaper.
    const std::optional<std::string> target = url ? url : wallpaper;
    if (target == shownUrl && id == shownId) return;
    shownId = id;
    shownUrl = url;

    // The roles swap before the image exists, and arrive uses the swap as its test. With front at
    // 0, one show loads into view 1; a second show before that load ends sets front back to 0, and
    // the image for view 1 is dropped.
    const int outgoingIndex = front;
    const int incomingIndex = 1 - front;
    front = incomingIndex;
    const auto& outgoing = pics[outgoingIndex];
    const auto& incoming = pics[incomingIndex];
    // The incoming view may still be fading out from the previous swap. It has to be invisible
    // until arrive gives it its new image, or the old one would show again.
    incoming->layer()->removeAllAnimations();
    incoming->setAlpha(0);

    ui::AnimationOptions fromCurrent;
    fromCurrent.beginFromCurrentState = true;
    if (!target) {
        // With neither url nor wallpaper the old picture fades out completely, leaving the black
        // background. The swap above already keeps an unfinished load for the old front from
        // appearing.
        ui::View::animate(animated ? 0.22 : 0, 0, fromCurrent, [&] { outgoing->setAlpha(0); });
        return;
    }
    // The old picture is dimmed, not removed, while the new one loads. The completion in arrive
    // hides it entirely.
    if (animated) ui::View::animate(0.22, 0, fromCurrent, [&] { outgoing->setAlpha(0.3); });

    const std::string& text = *target;
    // The pictures fill the view, which fills the screen until it is laid out.
    const gfx::Size drawn = bounds().size.width > 0 && bounds().size.height > 0
                                ? bounds().size
                                : ui::Screen::main().bounds().size;
    const images::PixelSize pixels = images::PixelSize::of(drawn, ui::Screen::main().scale());
    // Text without a scheme separator, or that does not parse as a URL, falls through to the local
    // lookup: first as a file path, then as an image name in the main bundle.
    if (text.find("://") != std::string::npos) {
        if (auto parsed = core::Url::parse(text)) {
            images::LoadOptions options;
            options.retryFailed = true;
            options.targetPixelSize = pixels;
            // The handle is not kept: a later show lets this load finish and drops its image.
            images::ImageManager::shared()->loadImage(*parsed, options,
                                                      [weak = weakOf(*this), incomingIndex, outgoingIndex,
                                                       animated](const images::LoadResult& result) {
                                                          auto self = weak.lock();
                                                          if (!self || !result.finished) return;
                                                          self->arrive(incomingIndex, outgoingIndex,
                                                                       result.image, animated);
                                                      });
            return;
        }
    }
    auto image = images::ImageDecoder::decodeFile(text, nullptr, pixels);
    if (!image) image = gfx::Image::named(*core::Bundle::main(), text, ui::Screen::main().scale());
    // The image may be null here if both lookups found nothing; arrive returns at once on null.
    arrive(incomingIndex, outgoingIndex, image, animated);
}

void VornBackdropView::arrive(int incomingIndex, int outgoingIndex, const std::shared_ptr<gfx::Image>& image,
                              bool animated) {
    // A later show has swapped the pictures again: this image is no longer wanted.
    if (!image || front != incomingIndex) return;
    const auto& incoming = pics[incomingIndex];
    incoming->setImage(image);
    // The old picture is hidden only once the new one covers it. If another show has swapped the
    // views during the fade, the view at outgoingIndex is the incoming one again, and hiding it
    // would blank the newer picture, hence the check of front.
    ui::View::animate(
        animated ? 0.35 : 0, [&] { incoming->setAlpha(1); },
        [weak = weakOf(*this), incomingIndex, outgoingIndex](bool) {
            auto self = weak.lock();
            if (self && self->front == incomingIndex) self->pics[outgoingIndex]->setAlpha(0);
        });
}

void VornBackdropView::sendTrailer(const std::string& id, const char* state,
                                   std::optional<double> durationMs) {
    core::Object payload{{"id", id}, {"state", state}};
    // The key is left out, not sent as null, for states without a duration; endTrailer is the
    // caller that passes one.
    if (durationMs) payload.set("durationMs", *durationMs);
    onTrailer(std::move(payload));
}

void VornBackdropView::playTrailer(const std::string& id, const std::string& url) {
    const auto location = core::Url::parse(url);
    if (!shownId || *shownId != id || !location) {
        // Not the item on screen, or nothing playable: the script hears that no trailer runs for it.
        sendTrailer(id, "stopped");
        return;
    }
    // Clears any earlier trailer first, because the observer handles below hold one trailer's
    // registrations at a time and a time observer must be removed from the player that issued it.
    releaseTrailer();

    auto item = media::PlayerItem::make(*location);
    auto newPlayer = media::TrailerPlayer::make(item);
    // Playback starts silent and hidden; trailerReady brings up sound and picture together once
    // the layer can display a frame.
    newPlayer->setVolume(0);

    auto layer = media::PlayerLayer::make(newPlayer);
    layer->setVideoGravity(media::VideoGravity::ResizeAspectFill);
    layer->setFrame(videoView->bounds());
    videoView->layer()->addSublayer(layer);
    videoView->setAlpha(0);

    // The fields are filled in before the observers are added, since the callbacks compare their
    // player with this one.
    player = newPlayer;
    playerLayer = layer;
    trailerId = id;
    trailerEnding = false;

    const auto weak = weakOf(*this);
    const std::weak_ptr<media::TrailerPlayer> weakPlayer = newPlayer;
    const std::weak_ptr<media::PlayerLayer> weakLayer = layer;
    // The observed flag is read again from the layer, and the work then moves to the main queue.
    // The trailer can be replaced during that hop, so trailerReady compares the players once more.
    readyObs = layer->observeReadyForDisplay([weak, weakPlayer, weakLayer](bool) {
        auto observed = weakLayer.lock();
        if (!observed || !observed->isReadyForDisplay()) return;
        core::DispatchQueue::main().async([weak, weakPlayer] {
            auto self = weak.lock();
            auto ready = weakPlayer.lock();
            if (self && ready) self->trailerReady(ready);
        });
    });
    statusObs = item->observeStatus([weak, weakPlayer](media::PlayerItemStatus status) {
        if (status != media::PlayerItemStatus::Failed) return;
        core::DispatchQueue::main().async([weak, weakPlayer] {
            auto self = weak.lock();
            auto failed = weakPlayer.lock();
            if (!self || !failed || self->player != failed) return;
            // Copied before the release, which clears trailerId.
            const std::string failedId = self->trailerId.value_or("");
            self->releaseTrailer();
            self->sendTrailer(failedId, "error");
        });
    });
    // Registered for this item and removed at release, so it needs no check of the player.
    endObs = core::NotificationCenter::shared().addObserver(media::PlayerItem::didPlayToEndTimeNotification,
                                                            item.get(), &core::DispatchQueue::main(),
                                                            [weak](const core::Notification&) {
                                                                // Does nothing when checkEnd has already begun the
                                                                // ending, as endTrailer returns while trailerEnding
                                                                // is set. For a stream of unknown length this is the
                                                                // way a natural end is noticed.
                                                                if (auto self = weak.lock())
                                                                    self->endTrailer("ending", 0.3);
                                                            });
    newPlayer->play();
}

void VornBackdropView::trailerReady(const std::shared_ptr<media::TrailerPlayer>& readyPlayer) {
    // At most once per trailer: the observation is gone after the first time.
    if (!player || readyPlayer != player || trailerEnding || !readyObs) return;
    readyObs->invalidate();
    readyObs.reset();

    // Picture and volume rise over the same two seconds, the volume in 40 steps of 0.025.
    ui::View::animate(2, [&] { videoView->setAlpha(1); });
    rampVolume(1, 2);
    sendTrailer(trailerId.value_or(""), "playing");
    // Watches the position from here on, so checkEnd can begin the fade before the item runs out.
    timeObs = player->addPeriodicTimeObserver(media::MediaTime::fromSeconds(0.25, 600),
                                              [weak = weakOf(*this)](media::MediaTime) {
                                                  if (auto self = weak.lock()) self->checkEnd();
                                              });
}

void VornBackdropView::checkEnd() {
    if (!player || !player->currentItem() || trailerEnding) return;
    const double total = player->currentItem()->duration().seconds();
    // A stream without a known length never ends this way.
    if (!std::isfinite(total) || total <= 0) return;
    const double left = total - player->currentTime().seconds();
    // The fade takes exactly the time that is left, so it finishes with the video: 4.8 s left
    // gives a 4.8 s fade. The lower bound keeps a remainder near or below 0 from cutting the
    // picture off abruptly.
    if (left <= 5) endTrailer("ending", std::max(left, 0.3));
}

void VornBackdropView::endTrailer(const std::string& state, double duration) {
    if (!player || trailerEnding) return;
    // Set before anything else so that the periodic check, the end notification and a later show
    // cannot start a second ending.
    trailerEnding = true;
    // The script learns the length of the fade as it begins, in milliseconds: 0.6 s is reported as
    // 600.
    sendTrailer(trailerId.value_or(""), state.c_str(), duration * 1000);
    rampVolume(0, duration);
    // Brings the shades back if setImmersive had faded them out.
    fadeShade(1, duration);
    ui::View::animate(
        duration, [&] { videoView->setAlpha(0); },
        [weak = weakOf(*this), ending = std::weak_ptr<media::TrailerPlayer>(player)](bool) {
            auto self = weak.lock();
            auto endingPlayer = ending.lock();
            // A trailer started during the fade, or a failure, took this one's place.
            if (!self || !endingPlayer || self->player != endingPlayer) return;
            // The id is saved, the trailer torn down and only then "ended" sent, so the view is
            // already idle when the event goes out.
            const std::string endedId = self->trailerId.value_or("");
            self->releaseTrailer();
            self->sendTrailer(endedId, "ended");
        });
}

// A new ramp replaces the running one and starts from the volume reached so far. Ending at volume
// 0.5 over 0.3 s takes six ticks down of about 0.083 each, without a jump.
void VornBackdropView::rampVolume(float to, double duration) {
    if (volumeTimer) volumeTimer->invalidate();
    volumeTimer.reset();
    if (!player) return;
    const float from = player->volume();
    const int steps = rampSteps(duration);
    // The timer calls a copy of its callback, so the count lives outside it.
    auto count = std::make_shared<int>(0);
    volumeTimer =
        core::Timer::scheduled(0.05, true,
                               [weak = weakOf(*this), ramped = std::weak_ptr<media::TrailerPlayer>(player),
                                from, to, steps, count](core::Timer& timer) {
                                   const int step = ++*count;
                                   auto self = weak.lock();
                                   auto rampedPlayer = ramped.lock();
                                   // The timer stops itself once its player has been replaced or
                                   // released.
                                   if (!self || !rampedPlayer || self->player != rampedPlayer) {
                                       timer.invalidate();
                                       return;
                                   }
                                   // Each value is worked out from the starting volume and the
                                   // step number, not from the previous value, so rounding does
                                   // not build up over the ticks.
                                   rampedPlayer->setVolume(from + ((to - from) * static_cast<float>(step)) /
                                                                      static_cast<float>(steps));
                                   if (step >= steps) timer.invalidate();
                               });
}

// Starts from the opacity now on screen, not the model value, which an earlier fade has already
// set to its goal. Reversing a fade halfway therefore continues from where it is.
void VornBackdropView::fadeShade(float to, double duration) {
    for (const auto& shade : {vignette, bottomFade}) {
        // No timing function of its own: the fade runs evenly.
        ui::BasicAnimation fade = ui::BasicAnimation::make("opacity", shade->presentation().opacity,
                                                           static_cast<double>(to), duration);
        // The explicit fade is what shows; the model change itself needs no animation of its own.
        ui::Transaction::withoutActions([&] { shade->setOpacity(to); });
        // releaseTrailer removes the fade by this same key.
        shade->addAnimation(std::move(fade), "trailerFade");
    }
}

void VornBackdropView::setImmersive(bool on, double milliseconds) {
    const double duration = milliseconds / 1000;
    // Asking for immersive viewing with no trailer loaded, or while one is ending, restores the
    // shades instead of fading them.
    if (on && player && !trailerEnding) {
        fadeShade(0, duration);
    } else {
        fadeShade(1, duration);
    }
}

// May be called with nothing loaded, since each handle is tested first. Running it again changes
// nothing more.
void VornBackdropView::releaseTrailer() {
    if (volumeTimer) volumeTimer->invalidate();
    volumeTimer.reset();
    // Must come before player is reset, as the token belongs to that player.
    if (timeObs && player) player->removeTimeObserver(*timeObs);
    timeObs.reset();
    if (endObs) core::NotificationCenter::shared().removeObserver(*endObs);
    endObs.reset();
    if (readyObs) readyObs->invalidate();
    readyObs.reset();
    if (statusObs) statusObs->invalidate();
    statusObs.reset();

    if (player) player->pause();
    if (playerLayer) playerLayer->removeFromSuperlayer();
    player.reset();
    playerLayer.reset();
    trailerId.reset();
    trailerEnding = false;

    // Stops a fade still running on the video. player is already empty by now, so the completion
    // of an ending fade finds no match and sends nothing.
    videoView->layer()->removeAllAnimations();
    videoView->setAlpha(0);
    // Puts the shades back at full strength at once, whether a fade was running or immersive
    // viewing had hidden them.
    for (const auto& shade : {vignette, bottomFade}) {
        shade->removeAnimation("trailerFade");
        ui::Transaction::withoutActions([&] { shade->setOpacity(1); });
    }
}

} // namespace vorn

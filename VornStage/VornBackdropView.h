#pragma once

#include "platform/core/NotificationCenter.h"
#include "platform/core/Observable.h"
#include "platform/gfx/Image.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayer.h"
#include "platform/media/TrailerPlayer.h"
#include "platform/script/EventSender.h"
#include "platform/script/ModuleView.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace vorn::core {
class Timer;
}

namespace vorn {

// The full-screen picture behind the browsing screens: two picture views that crossfade, the
// trailer's video above them, and over both a vertical vignette and a bottom fade into the
// screen's background colour (the shades). A trailer starts muted and hidden, fades in with a
// rising volume once its first frame can be shown, ends with a fade about five seconds before its
// end or when stopped, and reports each step as "onTrailer". Made only by the module framework;
// main thread only.
class VornBackdropView : public script::ModuleView {
public:
    explicit VornBackdropView(const std::shared_ptr<script::AppContext>& appContext);
    ~VornBackdropView() override;
    const char* className() const override { return "VornBackdropView"; }

    void layoutSubviews() override;
    void willMoveToWindow(ui::Window* newWindow) override;

    // The bottom fade runs from the colour of the text, transparent, to the same colour opaque;
    // text that is no colour gives black.
    void setBackground(const std::string& text);
    // Used in place of a picture by shows without a url; shown at once while no item has been shown.
    void setWallpaper(std::optional<std::string> value);
    // Shows the picture of an item: a URL, else a file path or an image name of the application
    // package; none shows the wallpaper.
    void show(std::optional<std::string> url, std::optional<std::string> id, bool animated);

    // Trailer playback.
    void playTrailer(const std::string& id, const std::string& url);
    void trailerReady(const std::shared_ptr<media::TrailerPlayer>& readyPlayer);
    void checkEnd();
    void endTrailer(const std::string& state, double duration);
    void rampVolume(float to, double duration);
    void fadeShade(float to, double duration);
    // Fades the shades out for immersive viewing while a trailer plays, back in otherwise.
    void setImmersive(bool on, double milliseconds);
    void releaseTrailer();

    // The loaded trailer's player (none while idle), and whether its ending fade has begun.
    const std::shared_ptr<media::TrailerPlayer>& trailerPlayer() const { return player; }
    bool isTrailerEnding() const { return trailerEnding; }
    // The index of the front picture view among the holder's subviews.
    int frontPicture() const { return front; }

private:
    void arrive(int incomingIndex, int outgoingIndex, const std::shared_ptr<gfx::Image>& image,
                bool animated);
    void sendTrailer(const std::string& id, const char* state, std::optional<double> durationMs = {});

    script::EventSender onTrailer{*this, "onTrailer"};
    const std::shared_ptr<ui::View> videoView = ui::View::make();
    std::shared_ptr<media::TrailerPlayer> player;
    std::shared_ptr<media::PlayerLayer> playerLayer;
    std::optional<std::string> trailerId;
    bool trailerEnding = false;
    media::PlayerLayer::ReadyObservation readyObs;
    media::PlayerItem::StatusObservation statusObs;
    std::optional<media::TrailerPlayer::TimeObserverToken> timeObs;
    std::optional<core::NotificationCenter::ObserverToken> endObs;
    std::shared_ptr<core::Timer> volumeTimer;
    std::optional<std::string> wallpaper;
    const std::array<std::shared_ptr<ui::ImageView>, 2> pics{ui::ImageView::make(), ui::ImageView::make()};
    const std::shared_ptr<ui::View> holder = ui::View::make();
    const std::shared_ptr<ui::GradientLayer> vignette = ui::GradientLayer::make();
    const std::shared_ptr<ui::GradientLayer> bottomFade = ui::GradientLayer::make();
    int front = 0;
    std::optional<std::string> shownId;
    std::optional<std::string> shownUrl;
};

} // namespace vorn

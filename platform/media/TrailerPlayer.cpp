#include "platform/media/TrailerPlayer.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Timer.h"
#include "platform/media/VlcMediaPlayer.h"

#include <algorithm>
#include <cmath>

namespace vorn::media {

namespace {

// Trailers play quietly behind the interface: no on-screen display of libVLC's own. The decoder
// choice is libVLC's default, spelt out so that trailers share the player view's libVLC instance
// (one per set of options, kept for the process).
const std::vector<std::string> globalOptions{"--no-osd", "--avcodec-hw=any"};

// Items play from the network or from files. libVLC opens far more (screen and camera capture,
// sound input, disc devices), none of which a trailer URL from the catalogue may reach.
bool playable(const core::Url& url) {
    const std::string& scheme = url.scheme();
    return scheme == "http" || scheme == "https" || scheme == "file";
}

} // namespace

std::shared_ptr<TrailerPlayer> TrailerPlayer::make(std::shared_ptr<PlayerItem> item) {
    auto player = std::make_shared<TrailerPlayer>(std::move(item));
    // The failure waits for the main queue, so a caller can start watching the item's status after
    // make() returns. The weak pointer drops it if the player has gone by then.
    if (!player->engine) {
        core::DispatchQueue::main().async([weak = std::weak_ptr<TrailerPlayer>(player)] {
            if (auto p = weak.lock()) p->item->setStatus(PlayerItemStatus::Failed);
        });
    }
    return player;
}

TrailerPlayer::TrailerPlayer(std::shared_ptr<PlayerItem> playerItem)
    : item(std::move(playerItem)),
      engine(playable(item->url()) ? VlcMediaPlayer::make(globalOptions) : nullptr) {
    if (!engine) return;
    engine->setDelegate(this);
    engine->setMedia(item->media);
}

TrailerPlayer::~TrailerPlayer() {
    for (auto& [token, timer] : timeObservers)
        timer->invalidate();
    // The engine is shared and may outlive this player, so it must stop calling it.
    if (engine) engine->setDelegate(nullptr);
}

void TrailerPlayer::play() {
    if (engine && !ended) engine->play();
}

void TrailerPlayer::pause() {
    if (engine) engine->pause();
}

bool TrailerPlayer::isPlaying() const {
    return engine && engine->isPlaying();
}

void TrailerPlayer::setVolume(float volume) {
    // Clamping would let not-a-number through, as it compares false with both limits, so it is
    // caught first. The engine takes whole percents: 0.256 becomes 26.
    level = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    if (engine) engine->setVolume(static_cast<int>(std::lround(level * 100.0f)));
}

MediaTime TrailerPlayer::currentTime() const {
    if (ended) {
        const MediaTime total = item->duration();
        if (total.isNumeric()) return total;
    }
    // The engine counts milliseconds, hence the scale of 1000: 2500 stands for 2.5 seconds.
    return MediaTime::make(engine ? engine->time() : 0, 1000);
}

TrailerPlayer::TimeObserverToken
TrailerPlayer::addPeriodicTimeObserver(MediaTime interval, std::function<void(MediaTime)> observer) {
    const TimeObserverToken token = nextToken++;
    const double every = interval.seconds();
    if (!(every > 0) || !observer) return token; // not a number compares false as well
    // The timer goes on ticking through a pause and its calls are skipped, so resuming needs no
    // new timer. It holds the player weakly, because the player holds the timer.
    timeObservers[token] = core::Timer::scheduled(
        every, true,
        [weak = weak_from_this(), observer = std::move(observer)](core::Timer&) {
            auto self = weak.lock();
            if (self && self->isPlaying()) observer(self->currentTime());
        },
        core::RunLoopMode::Common);
    return token;
}

void TrailerPlayer::removeTimeObserver(TimeObserverToken token) {
    auto it = timeObservers.find(token);
    if (it == timeObservers.end()) return;
    it->second->invalidate();
    timeObservers.erase(it);
}

std::shared_ptr<VideoFrameBuffer> TrailerPlayer::frames() const {
    return engine ? engine->frames() : nullptr;
}

void TrailerPlayer::mediaPlayerStateChanged(MediaPlayer& player) {
    // Whoever hears of the status or the end may let this player go while being told.
    const auto keepAlive = weak_from_this().lock();
    switch (player.state()) {
    case PlayerState::Playing:
    case PlayerState::Paused:
        // Only the first Playing or Paused makes the item ready; later pauses and resumes leave
        // the status alone.
        if (item->status() == PlayerItemStatus::Unknown) item->setStatus(PlayerItemStatus::ReadyToPlay);
        break;
    case PlayerState::Error:
        item->setStatus(PlayerItemStatus::Failed);
        break;
    case PlayerState::Ended:
        // A repeated Ended state posts nothing, so the notification goes out once per player.
        if (ended) break;
        ended = true;
        core::NotificationCenter::shared().post(
            {PlayerItem::didPlayToEndTimeNotification, item.get(), core::Value()});
        break;
    default:
        break;
    }
}

} // namespace vorn::media

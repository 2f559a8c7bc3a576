#pragma once

#include "platform/core/Observable.h"
#include "platform/core/Url.h"
#include "platform/media/Media.h"
#include "platform/media/MediaTime.h"

#include <functional>
#include <memory>

namespace vorn::media {

enum class PlayerItemStatus { Unknown, ReadyToPlay, Failed };

// One media to play in a trailer player: its location, its status and its duration. The player
// that plays it keeps both up to date on the main thread.
class PlayerItem {
public:
    // Posted through core::NotificationCenter::shared() with the item as sender when its playback
    // reaches the end.
    static constexpr const char* didPlayToEndTimeNotification = "PlayerItemDidPlayToEndTime";

    static std::shared_ptr<PlayerItem> make(core::Url url);
    explicit PlayerItem(core::Url url);

    const core::Url& url() const { return media->url(); }

    // Unknown until the player has opened the media; then ready to play, or failed when the media
    // cannot be opened or breaks while playing.
    PlayerItemStatus status() const { return statusValue.get(); }
    using StatusObservation = std::unique_ptr<core::Observable<PlayerItemStatus>::Handle>;
    // Told of every new status (not of the current one), on the main thread.
    [[nodiscard]] StatusObservation observeStatus(std::function<void(PlayerItemStatus)> observer);

    // Indefinite until the player has learnt the length, and for streams without one.
    MediaTime duration() const;

private:
    friend class TrailerPlayer;
    void setStatus(PlayerItemStatus status);

    std::shared_ptr<Media> media;
    core::Observable<PlayerItemStatus> statusValue{PlayerItemStatus::Unknown};
};

} // namespace vorn::media

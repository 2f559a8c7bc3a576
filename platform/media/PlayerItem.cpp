/*
 * Wraps a media with an observable status, and derives the duration from the media's length on
 * each call instead of storing it.
 */
#include "platform/media/PlayerItem.h"

namespace vorn::media {

std::shared_ptr<PlayerItem> PlayerItem::make(core::Url url) {
    return std::make_shared<PlayerItem>(std::move(url));
}

PlayerItem::PlayerItem(core::Url url) : media(Media::make(std::move(url))) {}

PlayerItem::StatusObservation PlayerItem::observeStatus(std::function<void(PlayerItemStatus)> observer) {
    return statusValue.observe([observer = std::move(observer)](const PlayerItemStatus& s) { observer(s); });
}

MediaTime PlayerItem::duration() const {
    const std::int64_t ms = media->length();
    // A length of 90500 ms gives 90500/1000, which is 90.5 seconds.
    return ms > 0 ? MediaTime::make(ms, 1000) : MediaTime::indefinite();
}

void PlayerItem::setStatus(PlayerItemStatus status) {
    // Setting an equal status is skipped, so observers hear only real changes.
    if (statusValue.get() != status) statusValue.set(status);
}

} // namespace vorn::media

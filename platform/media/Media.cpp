/*
 * Holds a media item's URL, its options in the order added, and a length kept atomically.
 */
#include "platform/media/Media.h"

#include <algorithm>

namespace vorn::media {

Media::Media(core::Url url) : location(std::move(url)) {}

std::shared_ptr<Media> Media::make(core::Url url) {
    return std::make_shared<Media>(std::move(url));
}

void Media::addOption(std::string option) {
    optionList.push_back(std::move(option));
}

void Media::setLength(std::int64_t milliseconds) {
    // A negative length such as -1 is stored as 0.
    lengthMs.store(std::max<std::int64_t>(milliseconds, 0));
}

} // namespace vorn::media

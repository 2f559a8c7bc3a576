#pragma once

#include "platform/core/Url.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorn::media {

// One media item: a URL and the option strings that go with it ("--network-caching=1500",
// ":sub-margin=10"). Options may carry request headers, and headers can carry credentials, so they
// are handed to the player and never written to any log. A player reads the options when the media
// is given to it.
class Media {
public:
    static std::shared_ptr<Media> make(core::Url url);

    const core::Url& url() const { return location; }

    void addOption(std::string option);
    const std::vector<std::string>& options() const { return optionList; }

    // Length in milliseconds: 0 until the player that plays the media has learnt it.
    std::int64_t length() const { return lengthMs.load(); }
    void setLength(std::int64_t milliseconds);

    explicit Media(core::Url url);

private:
    core::Url location;
    std::vector<std::string> optionList;
    std::atomic<std::int64_t> lengthMs{0};
};

} // namespace vorn::media

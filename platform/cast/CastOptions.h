#pragma once

#include "platform/cast/DiscoveryCriteria.h"

namespace vorn::cast {

// How the cast context behaves, made from the discovery criteria.
struct CastOptions {
    explicit CastOptions(DiscoveryCriteria criteria) : discoveryCriteria(std::move(criteria)) {}

    DiscoveryCriteria discoveryCriteria;
    bool disableDiscoveryAutostart = false;
    bool startDiscoveryAfterFirstTapOnCastButton = false;
    bool suspendSessionsWhenBackgrounded = false;
};

} // namespace vorn::cast

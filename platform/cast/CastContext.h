#pragma once

#include "platform/cast/CastOptions.h"

#include <memory>
#include <string>
#include <vector>

namespace vorn::cast {

// The process-wide casting context. It is set up once; a second set-up is refused. Setting it up
// checks that the application package declares the local-network service types that discovery of
// the receiver application needs, and only warns when they are missing. Main thread.
class CastContext {
public:
    // False (and nothing changes) when the context was set up already.
    static bool setSharedInstance(const CastOptions& options);
    // Null before the set-up.
    static CastContext* sharedInstance();

    const CastOptions& options() const { return castOptions; }
    bool useDefaultExpandedMediaControls() const { return expandedControls; }
    void setUseDefaultExpandedMediaControls(bool on) { expandedControls = on; }

    // The service types discovery needs for a receiver application: "_googlecast._tcp" and
    // "_<id>._googlecast._tcp".
    static std::vector<std::string> requiredServiceTypes(const std::string& applicationId);

    explicit CastContext(CastOptions options) : castOptions(std::move(options)) {}

private:
    CastOptions castOptions;
    bool expandedControls = false;
};

} // namespace vorn::cast

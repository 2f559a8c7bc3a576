#pragma once

#include <string>

namespace vorn::cast {

// Which receivers the sender looks for: those running one receiver application.
class DiscoveryCriteria {
public:
    explicit DiscoveryCriteria(std::string applicationId) : appId(std::move(applicationId)) {}
    const std::string& applicationId() const { return appId; }

private:
    std::string appId;
};

} // namespace vorn::cast

#pragma once

#include <string>
#include <vector>

namespace vorn::script {

// The build's list of third-party native components. The build registers every view manager at
// load time (ViewManager.h), so the provider only reports what is there.
class DependencyProvider {
public:
    // The module names of the registered view managers.
    std::vector<std::string> viewManagerNames() const;
};

} // namespace vorn::script

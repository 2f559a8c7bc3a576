#pragma once

namespace vorn::ui {
class View;
}

namespace vorn::script {

// A feature package's hook into the making of the root view.
class RootViewControllerHandler {
public:
    virtual ~RootViewControllerHandler();
    // Called on the main thread once the script host factory has made a root view.
    virtual void didCreateRootView(ui::View& rootView);
};

} // namespace vorn::script

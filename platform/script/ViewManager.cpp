/*
 * Keeps what view managers share with the runtime: a manager's link to its UI manager, its default
 * view made on demand, and the process-wide table of descriptions by module name. Registrations
 * fill the table through add; find then yields a description, whose props and methods are looked
 * up by name. A mutex guards the table, while a manager's own fields have no lock, and
 * setUIManager must come before uiManager.
 */
#include "platform/script/ViewManager.h"

#include "platform/core/Log.h"
#include "platform/script/UIManager.h"

#include <stdexcept>

namespace vorn::script {

ViewManager::~ViewManager() = default;

UIManager& ViewManager::uiManager() const {
    // A manager is made by a runtime, which gives it the UI manager before any call reaches it.
    if (!ui) throw std::logic_error("view manager used without a runtime");
    return *ui;
}

void ViewManager::setUIManager(std::shared_ptr<UIManager> manager) {
    ui = std::move(manager);
}

// The factory runs on the first call and the view is kept, so later resets read the same untouched
// instance.
const ui::View& ViewManager::defaultView() {
    if (!defaultViewInstance) defaultViewInstance = view();
    return *defaultViewInstance;
}

const ViewPropDescription* ViewManagerDescription::findProp(std::string_view name) const {
    for (const auto& p : props)
        if (p.name == name) return &p;
    return nullptr;
}

const ViewManagerMethodDescription* ViewManagerDescription::findMethod(std::string_view name) const {
    for (const auto& m : methods)
        if (m.name == name) return &m;
    return nullptr;
}

// Built on the first call, so registrations made by static objects in other source files find it
// ready whatever their order.
ViewManagerRegistry& ViewManagerRegistry::shared() {
    static ViewManagerRegistry registry;
    return registry;
}

bool ViewManagerRegistry::add(ViewManagerDescription description) {
    std::lock_guard lock(mutex);
    for (const auto& e : entries) {
        if (e->moduleName == description.moduleName) {
            core::log::error("A view manager is already registered under %s", {description.moduleName});
            return false;
        }
    }
    // Entries are held by pointer, so a description returned by find stays where it is when the
    // vector grows.
    entries.push_back(std::make_unique<ViewManagerDescription>(std::move(description)));
    return true;
}

const ViewManagerDescription* ViewManagerRegistry::find(std::string_view moduleName) const {
    std::lock_guard lock(mutex);
    for (const auto& e : entries)
        if (e->moduleName == moduleName) return e.get();
    return nullptr;
}

std::vector<std::string> ViewManagerRegistry::moduleNames() const {
    std::lock_guard lock(mutex);
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e->moduleName);
    return names;
}

} // namespace vorn::script

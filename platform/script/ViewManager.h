#pragma once

#include "platform/core/Value.h"
#include "platform/script/Convert.h"
#include "platform/script/PropType.h"
#include "platform/script/ViewTag.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vorn::ui {
class View;
}

namespace vorn::script {

class UIManager;

// An event block: sends one event to the script with a string-keyed body (the runtime adds the
// view's tag as "target"). Empty while the script does not listen. Callable from any thread.
using BubblingEventBlock = std::function<void(core::Object body)>;

// A view manager makes the views of one native view type for the script and declares what the
// script may set on them and call. Managers register at load time under their module name:
//
//     // VlcPlayerManager.h
//     class VlcPlayerManager : public script::ViewManager {
//     public:
//         std::shared_ptr<ui::View> view() override;              // the view factory (main thread)
//         void seek(script::ViewTag viewTag, double seconds);     // exported method (script thread)
//         static void describe(script::ViewManagerSpec<VlcPlayerManager, VlcPlayerView>& spec);
//     };
//
//     // VlcPlayerManager.cpp
//     namespace {
//     const script::ViewManagerRegistration<VlcPlayerManager, VlcPlayerView> registration("VlcPlayer");
//     }
//     void VlcPlayerManager::describe(script::ViewManagerSpec<VlcPlayerManager, VlcPlayerView>& spec) {
//         spec.prop<script::prop::Dictionary>("source", &VlcPlayerView::setSource)
//             .prop<script::prop::Boolean>("paused", &VlcPlayerView::setPaused)
//             .event("onVlcLoad", &VlcPlayerView::setOnVlcLoad)
//             .method("seek", &VlcPlayerManager::seek);
//     }
//     void VlcPlayerManager::seek(script::ViewTag viewTag, double seconds) {
//         uiManager().addUIBlock([viewTag, seconds](script::UIManager&, const script::ViewRegistry& views) {
//             if (auto view = std::dynamic_pointer_cast<VlcPlayerView>(views.find(viewTag)))
//             view->seekToSeconds(seconds);
//         });
//     }
//
// A registration is a static object, and the linker drops an object file of a static library that
// nothing refers to, registration and all. So every library that registers view managers is linked
// whole into the executables that need its managers (the app and the tests that run a bundle):
//
//     target_link_libraries(vornmedia PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vorn_vlcplayer>")
//
// Threads: the factory, prop setters and custom setters run on the main thread; exported methods
// run on the script thread and reach views only through uiManager().addUIBlock.
class ViewManager {
public:
    virtual ~ViewManager();

    // The view factory: a new view with an empty frame.
    virtual std::shared_ptr<ui::View> view() = 0;

    // The UI manager of the runtime that made this manager.
    UIManager& uiManager() const;
    void setUIManager(std::shared_ptr<UIManager> manager);

    // A view made by the factory that no script touches; custom setters reset props from it.
    const ui::View& defaultView();

private:
    std::shared_ptr<UIManager> ui;
    std::shared_ptr<ui::View> defaultViewInstance;
};

// What the runtime knows of one prop of a view manager.
struct ViewPropDescription {
    std::string name;
    // The runtime's type names: e.g. {"NSString"}, {"double", "__custom__"}, {"BubblingEventBlock"}.
    std::vector<std::string> typeNames;
    bool isEvent = false;
    // Converts the value and hands it to the setter; false, with the reason, when it fails conversion.
    std::function<bool(ViewManager& manager, ui::View& view, const core::Value& value, std::string& error)>
        apply;
    // Events only: installs the block (an empty block when the script stops listening).
    std::function<void(ui::View& view, BubblingEventBlock block)> install;
};

struct ViewManagerMethodDescription {
    std::string name;
    // Converts the script's arguments and calls the method; false, with the reason, when they fail.
    std::function<bool(ViewManager& manager, const core::Array& args, std::string& error)> call;
};

struct ViewManagerDescription {
    std::string moduleName;
    std::function<std::unique_ptr<ViewManager>()> makeManager;
    std::vector<ViewPropDescription> props;
    std::vector<ViewManagerMethodDescription> methods;

    const ViewPropDescription* findProp(std::string_view name) const;
    const ViewManagerMethodDescription* findMethod(std::string_view name) const;
};

// Declares the props, events and methods of manager M, whose views are of class V.
template <typename M, typename V> class ViewManagerSpec {
public:
    explicit ViewManagerSpec(std::string moduleName) {
        description.moduleName = std::move(moduleName);
        description.makeManager = [] { return std::make_unique<M>(); };
    }

    // A prop converted by its runtime type name (prop::Boolean for "BOOL" and so on) and handed to
    // the view's setter: a member function of V or a callable taking (V&, value).
    template <typename Type, typename Setter> ViewManagerSpec& prop(std::string name, Setter setter) {
        return prop<Type>(std::move(name), setter, nullptr);
    }

    // The same with a getter: a null value sets what a fresh view has (the default view's value),
    // as the runtime resets a prop that the script clears.
    template <typename Type, typename Setter, typename Getter>
    ViewManagerSpec& prop(std::string name, Setter setter, Getter getter) {
        ViewPropDescription p;
        p.name = std::move(name);
        p.typeNames = {std::string(Type::name)};
        p.apply = [setter, getter](ViewManager& manager, ui::View& view, const core::Value& value,
                                   std::string& error) {
            auto* v = dynamic_cast<V*>(&view);
            if (!v) {
                error = ": the view is of another class";
                return false;
            }
            typename Type::type converted{};
            if constexpr (!std::is_same_v<Getter, std::nullptr_t>) {
                if (value.isNull()) {
                    if (auto* fresh = dynamic_cast<const V*>(&manager.defaultView())) {
                        std::invoke(setter, *v, std::invoke(getter, *fresh));
                        return true;
                    }
                }
            }
            if (!prop::convert(value, converted, error, Type{})) return false;
            std::invoke(setter, *v, std::move(converted));
            return true;
        };
        description.props.push_back(std::move(p));
        return *this;
    }

    // A prop with the "__custom__" marker: the manager's own setter receives the raw value, the view
    // and the default view, and converts itself (prop::as<prop::String>(json) and the like).
    template <typename Type>
    ViewManagerSpec& customProp(std::string name,
                                void (M::*setter)(const core::Value& json, V& view, const V& defaultView)) {
        ViewPropDescription p;
        p.name = std::move(name);
        p.typeNames = {std::string(Type::name), std::string(prop::custom)};
        p.apply = [setter](ViewManager& manager, ui::View& view, const core::Value& value,
                           std::string& error) {
            auto* v = dynamic_cast<V*>(&view);
            auto* m = dynamic_cast<M*>(&manager);
            auto* d = dynamic_cast<const V*>(&manager.defaultView());
            if (!v || !m || !d) {
                error = ": the view is of another class";
                return false;
            }
            (m->*setter)(value, *v, *d);
            return true;
        };
        description.props.push_back(std::move(p));
        return *this;
    }

    // A bubbling-event prop: the view's setter receives the block when the script listens and an
    // empty block when it stops.
    template <typename Setter> ViewManagerSpec& event(std::string name, Setter setter) {
        ViewPropDescription p;
        p.name = std::move(name);
        p.typeNames = {std::string(prop::bubblingEvent)};
        p.isEvent = true;
        p.install = [setter](ui::View& view, BubblingEventBlock block) {
            if (auto* v = dynamic_cast<V*>(&view)) std::invoke(setter, *v, std::move(block));
        };
        description.props.push_back(std::move(p));
        return *this;
    }

    // An exported asynchronous method of the manager; its arguments convert as fromScript does.
    template <typename... Args> ViewManagerSpec& method(std::string name, void (M::*fn)(Args...)) {
        ViewManagerMethodDescription m;
        m.name = std::move(name);
        m.call = [fn](ViewManager& manager, const core::Array& args, std::string& error) {
            auto* self = dynamic_cast<M*>(&manager);
            if (!self) return false;
            std::tuple<std::decay_t<Args>...> params;
            if (!argumentsFromScript(args, params, error)) return false;
            std::apply([&](auto&... p) { (self->*fn)(std::move(p)...); }, params);
            return true;
        };
        description.methods.push_back(std::move(m));
        return *this;
    }

    ViewManagerDescription build() && { return std::move(description); }

private:
    ViewManagerDescription description;
};

// The view managers registered at load time, by module name.
class ViewManagerRegistry {
public:
    static ViewManagerRegistry& shared();

    // A second registration under a module name already taken is refused (and reported).
    bool add(ViewManagerDescription description);
    // Null when no manager is registered under the name.
    const ViewManagerDescription* find(std::string_view moduleName) const;
    std::vector<std::string> moduleNames() const;

private:
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<ViewManagerDescription>> entries;
};

// A static object of this type registers manager M (views of class V) under a module name at load
// time, with the props, events and methods that M::describe declares.
template <typename M, typename V> class ViewManagerRegistration {
public:
    explicit ViewManagerRegistration(std::string moduleName) {
        ViewManagerSpec<M, V> spec(std::move(moduleName));
        M::describe(spec);
        ViewManagerRegistry::shared().add(std::move(spec).build());
    }
};

} // namespace vorn::script

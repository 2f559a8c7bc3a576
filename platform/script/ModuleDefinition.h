#pragma once

#include "platform/core/Value.h"
#include "platform/script/CallableTraits.h"
#include "platform/script/Convert.h"

#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vorn::script {

class AppContext;
class ModuleView;

struct PropDefinition {
    std::string name;
    // Converts the value and hands it to the setter (main thread); false, with the reason, when the
    // value fails conversion (the prop is then skipped and the view keeps what it had).
    std::function<bool(ModuleView& view, const core::Value& value, std::string& error)> apply;
    // The same conversion, made where the value is (the script thread) instead of from the value
    // that crossed: none when it does not convert, and then the value crosses for `apply`, which
    // decides. What it gives, `applyPrepared` hands to the setter on the main thread, once.
    std::function<std::shared_ptr<void>(ValueSource& value)> prepare;
    std::function<void(ModuleView& view, const std::shared_ptr<void>& prepared)> applyPrepared;
};

struct AsyncFunctionDefinition {
    std::string name;
    // Converts the arguments and runs the function on the main queue; false, with the reason, when
    // the arguments fail conversion or the function throws (the promise is then rejected). A
    // function that returns nothing leaves `result` none, and its promise resolves with undefined.
    std::function<bool(ModuleView& view, const core::Array& args, std::optional<core::Value>& result,
                       std::string& error)>
        call;
};

// The one view of a module, type-erased.
struct ViewDefinition {
    std::function<std::shared_ptr<ModuleView>(const std::shared_ptr<AppContext>& appContext)> make;
    std::vector<std::string> events;
    std::vector<PropDefinition> props;
    // Called once with the view after each update in which props were applied; may be empty.
    std::function<void(ModuleView& view)> afterPropsUpdated;
    std::vector<AsyncFunctionDefinition> asyncFunctions;

    const PropDefinition* findProp(std::string_view name) const;
    const AsyncFunctionDefinition* findAsyncFunction(std::string_view name) const;
    bool hasEvent(std::string_view name) const;
};

// Builds the view definition of view class V, which derives from ModuleView and is constructed with
// the application context. Setters, hooks and functions are member functions of V or callables
// taking V& first; their other parameters convert as fromScript does (Convert.h), records included.
template <typename V> class ViewDefinitionOf {
public:
    ViewDefinitionOf() {
        definition.make = [](const std::shared_ptr<AppContext>& appContext) -> std::shared_ptr<ModuleView> {
            return std::make_shared<V>(appContext);
        };
    }

    // The events the view sends, each held by the view as an EventSender of the same name.
    ViewDefinitionOf& events(std::initializer_list<std::string> names) {
        definition.events.insert(definition.events.end(), names.begin(), names.end());
        return *this;
    }

    template <typename F> ViewDefinitionOf& prop(std::string name, F setter) {
        using Params = typename detail::ViewCallable<F>::params;
        static_assert(std::tuple_size_v<Params> == 1, "a prop setter takes the view and one value");
        PropDefinition prop;
        prop.name = std::move(name);
        prop.apply = [setter](ModuleView& view, const core::Value& value, std::string& error) mutable {
            V* v = dynamic_cast<V*>(&view);
            if (!v) {
                error = ": the view is of another class";
                return false;
            }
            Params params;
            if (!fromScript(value, std::get<0>(params), error)) return false;
            detail::invokeOnView(setter, *v, params);
            return true;
        };
        prop.prepare = [](ValueSource& value) -> std::shared_ptr<void> {
            auto converted = std::make_shared<Params>();
            std::string error;
            if (!convertSource(value, std::get<0>(*converted), error)) return nullptr;
            return converted;
        };
        prop.applyPrepared = [setter](ModuleView& view, const std::shared_ptr<void>& prepared) mutable {
            if (V* v = dynamic_cast<V*>(&view))
                detail::invokeOnView(setter, *v, *static_cast<Params*>(prepared.get()));
        };
        definition.props.push_back(std::move(prop));
        return *this;
    }

    template <typename F> ViewDefinitionOf& afterPropsUpdated(F hook) {
        definition.afterPropsUpdated = [hook](ModuleView& view) mutable {
            if (V* v = dynamic_cast<V*>(&view)) {
                std::tuple<> none;
                detail::invokeOnView(hook, *v, none);
            }
        };
        return *this;
    }

    // An async function on the view, pinned to the main queue. It resolves with its result (undefined
    // for void, else a value convertible to core::Value) and rejects when its arguments fail
    // conversion or it throws.
    template <typename F> ViewDefinitionOf& asyncFunction(std::string name, F fn) {
        using Traits = detail::ViewCallable<F>;
        using Params = typename Traits::params;
        using Result = typename Traits::result;
        definition.asyncFunctions.push_back(
            {std::move(name), [fn](ModuleView& view, const core::Array& args,
                                   std::optional<core::Value>& result, std::string& error) mutable {
                 V* v = dynamic_cast<V*>(&view);
                 if (!v) {
                     error = ": the view is of another class";
                     return false;
                 }
                 Params params;
                 if (!argumentsFromScript(args, params, error)) return false;
                 try {
                     if constexpr (std::is_void_v<Result>) {
                         detail::invokeOnView(fn, *v, params);
                         result.reset();
                     } else {
                         result = core::Value(detail::invokeOnView(fn, *v, params));
                     }
                 } catch (const std::exception& e) {
                     error = std::string(": ") + e.what();
                     return false;
                 } catch (...) {
                     error = ": the function failed";
                     return false;
                 }
                 return true;
             }});
        return *this;
    }

    operator ViewDefinition() && { return std::move(definition); }
    operator ViewDefinition() const& { return definition; }

private:
    ViewDefinition definition;
};

// A module's definition: its script-visible name and at most one view.
class ModuleDefinition {
public:
    explicit ModuleDefinition(std::string name) : moduleName(std::move(name)) {}

    ModuleDefinition& view(ViewDefinition definition) {
        viewDef = std::move(definition);
        return *this;
    }

    const std::string& name() const { return moduleName; }
    const std::optional<ViewDefinition>& viewDefinition() const { return viewDef; }

private:
    std::string moduleName;
    std::optional<ViewDefinition> viewDef;
};

} // namespace vorn::script

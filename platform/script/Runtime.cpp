/*
 * Runs the script engine on a serial queue of its own and joins it to native views that live on
 * the main thread. Script calls land in the api functions, which check their arguments and mostly
 * queue the real work for the main thread, handing back a tag or a promise at once. Events,
 * results, timer ticks and links return through onScript. Both sides meet in Runtime::Shared,
 * whose fields are split by thread, so its methods must keep to the fields of their own side.
 * Tags, promise ids and timer ids cross between threads; script objects stay on the script thread.
 */
#include "platform/script/Runtime.h"

#include "platform/core/Bundle.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/script/AppContext.h"
#include "platform/script/BaseViewProps.h"
#include "platform/script/JsConvert.h"
#include "platform/script/LinkHandler.h"
#include "platform/script/ModuleDefinition.h"
#include "platform/script/ModuleView.h"
#include "platform/script/ScriptEngine.h"
#include "platform/script/UIManager.h"
#include "platform/script/ViewManager.h"
#include "platform/ui/ViewTreeDescription.h"
#include "platform/ui/Window.h"

#include <js/Array.h>
#include <js/CallAndConstruct.h>
#include <js/Conversions.h>
#include <js/Promise.h>
#include <js/PropertyAndElement.h>
#include <js/ValueArray.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace vorn::script {

namespace {

using Rooted = std::unique_ptr<JS::PersistentRootedObject>;

// One native view type the script can make: a view manager's or a module's view.
struct ViewType {
    std::string name;
    // Either `manager` or `module` is set, and the code branches on which. One managerInstance
    // serves all views of its type, so it holds no state of a single view.
    const ViewManagerDescription* manager = nullptr;
    std::unique_ptr<ViewManager> managerInstance;
    const ViewDefinition* module = nullptr;
};

struct TimerEntry {
    Rooted function;
    Rooted arguments; // an array
    // A one-shot entry is erased before its function runs; a repeating one stays until the script
    // clears it.
    bool repeats = false;
};

// Props converted where they are, on the script thread, by key.
using PreparedProps = std::vector<std::pair<std::string, std::shared_ptr<void>>>;

// What the script thread keeps: listeners, view types, pending promises, applications, timers.
struct ScriptSide {
    // Ordered by tag first, so the listeners of one view lie side by side and can be erased as one
    // range.
    std::map<std::pair<ViewTag, std::string>, Rooted> handlers;
    // A second table beside the main thread's own, so props can be matched to their type here
    // without a lock.
    std::unordered_map<ViewTag, const ViewType*> viewTypes; // of the views the script made
    std::unordered_map<std::uint64_t, Rooted> promises;
    // Ids stand in for the promise objects on the main thread, which must not touch script
    // objects.
    std::uint64_t nextPromise = 1;
    std::map<std::string, Rooted, std::less<>> applications;
    std::unordered_map<std::uint64_t, TimerEntry> timers;
    // Starts at 1, and apiClearTimer ignores ids below that.
    std::uint64_t nextTimer = 1;
    std::vector<Rooted> linkListeners;
};

std::string message(const std::string& error) {
    return conversionMessage(error);
}

// The text goes in as an argument, not as the format, so a percent sign in a prop name or message
// stays plain text.
void reportNative(const std::string& text) {
    core::log::error("%s", {text});
}

} // namespace

// The state that the main thread and the script thread share. Queued tasks hold it weakly; the
// runtime (main thread) holds the only strong reference.
struct Runtime::Shared : std::enable_shared_from_this<Runtime::Shared> {
    // Serial: tasks run one at a time in the order queued, which is what lets the script-side
    // fields do without locks.
    std::shared_ptr<core::DispatchQueue> queue;
    std::shared_ptr<UIManager> ui;
    std::shared_ptr<AppContext> context;
    // Raised on the script thread by the engine's error callback and read through errorCount().
    std::atomic<std::size_t> errors{0};
    // Tested both when a task is queued and when it starts, so tasks already waiting at shutdown
    // do nothing.
    std::atomic<bool> stopping{false};
    std::atomic<ScriptEngine*> liveEngine{nullptr}; // for the stop request from the main thread

    // Fixed before the script thread starts; read on both threads.
    std::map<std::string, std::unique_ptr<ViewType>, std::less<>> types;

    // Script thread only.
    std::unique_ptr<ScriptEngine> engine;
    // Holds persistent roots into the engine's context, so it must be destroyed before `engine`.
    // Being declared after it gives that order by default too.
    std::unique_ptr<ScriptSide> script;

    // Main thread only.
    std::unordered_map<ViewTag, const ViewType*> viewTypes;
    // Views that the host added and placed. Scripts may fill and update them, but setChildren will
    // not move them and removeViews passes them over.
    std::unordered_set<ViewTag> rootTags;
    std::unordered_map<std::uint64_t, std::shared_ptr<core::Timer>> timers;
    // Weak, so the runtime does not keep a closed window alive; dumpViews and snapshot reject
    // their promise once it is gone.
    std::weak_ptr<ui::Window> window;
    // Pairs of type name and prop key, so an unknown prop sent on each update is logged once per
    // view type.
    std::set<std::pair<std::string, std::string>> reportedUnknownProps;
    core::NotificationCenter::ObserverToken linkObserver = 0;

    // Needs no lock, since the table does not change once the script thread runs. The pointer
    // stays good as long as Shared lives.
    const ViewType* findType(std::string_view name) const {
        auto it = types.find(name);
        return it == types.end() ? nullptr : it->second.get();
    }

    // Queues a task on the script thread; it runs inside a UI batch, then the promise jobs run.
    void onScript(std::function<void(Shared&)> task) {
        if (stopping) return;
        // The weak reference keeps a waiting task from holding the shared state alive after the
        // runtime has let go of it.
        queue->async([weak = weak_from_this(), task = std::move(task)] {
            auto self = weak.lock();
            // The engine is missing when its creation failed; scripts, events and ticks are then
            // dropped without a report.
            if (!self || self->stopping || !self->engine || !self->engine->ok()) return;
            self->runScriptTask(task);
        });
    }

    void runScriptTask(const std::function<void(Shared&)>& task) {
        ui->beginBatch();
        try {
            task(*this);
        } catch (const std::exception& e) {
            // Caught here so that the promise jobs still run and the batch opened above is still
            // flushed.
            reportNative(std::string("A script task failed: ") + e.what());
        }
        // Before the flush, so that view calls made in promise reactions join the same batch as
        // those of the task itself.
        engine->runJobs();
        ui->flushBatch();
    }

    // ---- main thread: views ----

    void emit(ViewTag tag, const std::string& eventName, core::Object payload) {
        // Tells the listener which view sent the event; a "target" that the sender put in the
        // payload gives way to the tag.
        payload.set("target", core::Value(static_cast<double>(tag)));
        onScript([tag, eventName, payload = std::move(payload)](Shared& s) mutable {
            // The payload may be moved out of the closure because a queued task runs once.
            s.dispatchEvent(tag, eventName, core::Value(std::move(payload)));
        });
    }

    // The block is kept by the view and may outlive the runtime; with the shared state gone,
    // calling it does nothing.
    BubblingEventBlock eventBlock(ViewTag tag, const std::string& eventName) {
        return [weak = weak_from_this(), tag, eventName](core::Object body) {
            if (auto self = weak.lock()) self->emit(tag, eventName, std::move(body));
        };
    }

    void createView(ViewTag tag, const std::string& name, const core::Object& props,
                    const PreparedProps& prepared, const std::vector<std::string>& installs) {
        // Runs on the main thread some time after the script got its tag, so a failure here can
        // only be logged. The tag then has no view: later updates and child lists skip it, and
        // async calls on it are rejected.
        const ViewType* type = findType(name);
        if (!type) {
            reportNative("No native view is named " + name);
            return;
        }
        std::shared_ptr<ui::View> view;
        try {
            if (type->manager)
                view = type->managerInstance->view();
            else
                view = type->module->make(context);
        } catch (const std::exception& e) {
            reportNative(name + ": the view could not be made: " + e.what());
        }
        // Covers a factory that threw, reported above, as well as one that returned no view.
        if (!view) return;
        // Tag, registry entry and type are all in place before any prop is applied, so an event
        // sent from within a setter already carries a known tag.
        view->setTag(tag);
        ui->viewRegistry().add(tag, view);
        viewTypes[tag] = type;
        if (type->module) {
            if (auto* moduleView = dynamic_cast<ModuleView*>(view.get())) {
                // A missing sender is logged, but the view is still made and its other events
                // work.
                for (const std::string& event : type->module->events)
                    if (!moduleView->eventSender(event))
                        reportNative(name + ": the view holds no sender for its event " + event);
                // Module views get one sender for all their events, bound at creation whether or
                // not the script listens. An event without a listener is dropped later, in
                // dispatchEvent.
                moduleView->bindEvents(
                    [weak = weak_from_this(), tag](const std::string& eventName, core::Object payload) {
                        if (auto self = weak.lock()) self->emit(tag, eventName, std::move(payload));
                    });
            }
        }
        applyProps(tag, *view, *type, props, prepared, installs);
    }

    void updateView(ViewTag tag, const core::Object& props, const PreparedProps& prepared,
                    const std::vector<std::string>& installs) {
        auto view = ui->viewRegistry().find(tag);
        auto it = viewTypes.find(tag);
        // A tag whose view was removed or could not be made is passed over quietly.
        if (!view || it == viewTypes.end()) return;
        applyProps(tag, *view, *it->second, props, prepared, installs);
    }

    void applyProps(ViewTag tag, ui::View& view, const ViewType& type, const core::Object& props,
                    const PreparedProps& prepared, const std::vector<std::string>& installs) {
        // Listeners go in before the values, so a setter below that sends an event at once finds
        // its block in place.
        for (const std::string& event : installs) {
            if (type.manager) {
                const ViewPropDescription* p = type.manager->findProp(event);
                if (p && p->isEvent)
                    guarded(type.name, event, [&] { p->install(view, eventBlock(tag, event)); });
                else
                    reportNative(type.name + ": " + event + " is no event of this view");
            } else if (type.module && !type.module->hasEvent(event)) {
                // Nothing to install for a module view, whose sender was bound in createView; only
                // the name is checked. The listener itself is already stored on the script thread.
                reportNative(type.name + ": " + event + " is no event of this view");
            }
        }
        bool applied = false;
        for (const auto& [key, value] : props) {
            std::string error;
            if (type.manager) {
                if (const ViewPropDescription* p = type.manager->findProp(key)) {
                    if (p->isEvent) {
                        // Null takes the block off by installing an empty one. Any other plain
                        // value for an event prop is ignored.
                        if (value.isNull()) guarded(type.name, key, [&] { p->install(view, {}); });
                        continue;
                    }
                    // Stays false when the setter throws. guarded() has then logged the exception,
                    // and an empty `error` keeps the prop from being reported twice.
                    bool ok = false;
                    guarded(type.name, key,
                            [&] { ok = p->apply(*type.managerInstance, view, value, error); });
                    if (ok)
                        applied = true;
                    else if (!error.empty())
                        reportSkipped(type.name, key, error);
                    continue;
                }
            } else if (type.module) {
                // A null for a module event needs no work here: splitProps has already erased the
                // listener.
                if (type.module->hasEvent(key)) continue;
                if (const PropDefinition* p = type.module->findProp(key)) {
                    auto* moduleView = dynamic_cast<ModuleView*>(&view);
                    // A prop converted on the script thread has just a null under its key in
                    // `props`, so the prepared list must be searched before `value` is believed.
                    // If "title" was prepared, its null is passed over and the prepared value is
                    // used.
                    auto ready = std::find_if(prepared.begin(), prepared.end(),
                                              [&](const auto& entry) { return entry.first == key; });
                    bool ok = false;
                    guarded(type.name, key, [&] {
                        if (!moduleView) return;
                        if (ready != prepared.end()) {
                            p->applyPrepared(*moduleView, ready->second);
                            ok = true;
                        } else {
                            ok = p->apply(*moduleView, value, error);
                        }
                    });
                    if (ok)
                        applied = true;
                    else if (!error.empty())
                        reportSkipped(type.name, key, error);
                    continue;
                }
            }
            // Reached by keys that the view type does not declare itself, so a type's own prop
            // wins over a base prop of the same name. No answer means an unknown name, true an
            // applied prop, and false a refused value with the reason in `error`.
            std::optional<bool> base = applyBaseViewProp(view, key, value, error);
            if (!base) {
                // emplace() says whether the pair is new, so the first sighting is logged and
                // repeats are not.
                if (reportedUnknownProps.emplace(type.name, key).second)
                    reportNative(type.name + ": no prop is named " + key);
            } else if (*base) {
                applied = true;
            } else {
                reportSkipped(type.name, key, error);
            }
        }
        // Runs once after the whole set of props, not after each one, and not at all when none was
        // applied. A hook can thus work from several props that changed together.
        if (applied && type.module && type.module->afterPropsUpdated) {
            if (auto* moduleView = dynamic_cast<ModuleView*>(&view))
                guarded(type.name, "the after-props hook",
                        [&] { type.module->afterPropsUpdated(*moduleView); });
        }
    }

    // Runs code of a view or module and turns whatever it throws into a log line, so one failing
    // prop does not keep the following ones from being applied.
    template <typename F> void guarded(const std::string& typeName, const std::string& what, F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            reportNative(typeName + ": " + what + " failed: " + e.what());
        } catch (...) {
            reportNative(typeName + ": " + what + " failed");
        }
    }

    void reportSkipped(const std::string& typeName, const std::string& key, const std::string& error) {
        reportNative(typeName + ": prop " + key + " skipped: " + message(error));
    }

    // Tells views placed by the script from those a native view added for itself, which have no
    // type entry here. Root views do have one, so they are ruled out by name of their tag.
    bool isScriptView(const ui::View& view) const {
        return view.tag() != 0 && viewTypes.count(view.tag()) != 0 && !rootTags.count(view.tag());
    }

    void setChildren(ViewTag tag, const std::vector<ViewTag>& childTags) {
        auto parent = ui->viewRegistry().find(tag);
        if (!parent) return;
        std::vector<std::shared_ptr<ui::View>> children;
        // Holds the children accepted so far. It serves to drop repeated tags here and, further
        // down, to find the subviews that must leave.
        std::unordered_set<const ui::View*> wanted;
        for (ViewTag t : childTags) {
            auto child = ui->viewRegistry().find(t);
            // A view cannot hold itself or its ancestors, root views stay where the host put them, and a
            // tag listed twice counts once.
            if (!child || child == parent || rootTags.count(t) || parent->isDescendantOf(*child) ||
                wanted.count(child.get()))
                continue;
            wanted.insert(child.get());
            children.push_back(std::move(child));
        }
        // Script children that are no longer listed leave; the view's own subviews stay in front.
        auto current = parent->subviews();
        // Counts the subviews that are not the script's, as script children start after them. Take
        // subviews [bg, A, B] and a new list [B, C]: `own` is 1, A leaves, B already stands at
        // index 1, and C goes in at index 2.
        std::size_t own = 0;
        // Walks a copy of the list, since removing a subview changes the parent's own.
        for (const auto& sub : current) {
            if (!isScriptView(*sub))
                ++own;
            else if (!wanted.count(sub.get()))
                sub->removeFromSuperview();
        }
        for (std::size_t i = 0; i < children.size(); ++i) {
            std::size_t index = own + i;
            // Read anew on each round, because the insertion in the round before has changed it.
            const auto& subs = parent->subviews();
            // Children already in the right place are left alone, so an unchanged list causes no
            // view to be taken out and put back.
            if (index < subs.size() && subs[index] == children[i]) continue;
            parent->insertSubview(children[i], index);
        }
    }

    void removeViews(const std::vector<ViewTag>& tags) {
        // Handles the listed tags and does not look for views nested in them. A tag listed twice
        // is not found the second time.
        for (ViewTag t : tags) {
            if (rootTags.count(t)) continue;
            // This reference keeps the view alive between leaving the registry and leaving its
            // superview.
            auto view = ui->viewRegistry().find(t);
            if (!view) continue;
            ui->viewRegistry().remove(t);
            viewTypes.erase(t);
            view->removeFromSuperview();
        }
    }

    void callAsync(std::uint64_t promise, ViewTag tag, const std::string& name, const core::Array& args) {
        auto view = ui->viewRegistry().find(tag);
        auto it = viewTypes.find(tag);
        if (!view || it == viewTypes.end()) {
            // Each return in this method settles the promise first; without that the script would
            // wait on it without end.
            settle(promise, false, {}, "no view has the tag " + std::to_string(tag));
            return;
        }
        const ViewType& type = *it->second;
        const AsyncFunctionDefinition* fn = type.module ? type.module->findAsyncFunction(name) : nullptr;
        auto* moduleView = dynamic_cast<ModuleView*>(view.get());
        if (!fn || !moduleView) {
            settle(promise, false, {}, type.name + " has no async function " + name);
            return;
        }
        std::optional<core::Value> result;
        std::string error;
        bool ok = false;
        try {
            ok = fn->call(*moduleView, args, result, error);
        } catch (const std::exception& e) {
            // The text starts with ": " like the reasons from conversions, so message() gets the
            // same form in both cases.
            error = std::string(": ") + e.what();
        }
        settle(promise, ok, std::move(result),
               ok ? std::string() : type.name + "." + name + ": " + message(error));
    }

    // A promise resolved with none gets undefined: what a function that returns nothing gives.
    void settle(std::uint64_t promise, bool ok, std::optional<core::Value> value, std::string error) {
        // The promise belongs to the script thread, so the outcome travels there as an id and
        // plain values.
        onScript([promise, ok, value = std::move(value), error = std::move(error)](Shared& s) {
            s.settlePromise(promise, ok, value, error);
        });
    }

    void startTimer(std::uint64_t id, double seconds, bool repeats) {
        // The timer runs on the main thread and does no more than queue a tick; the function and
        // its arguments stay on the script side under the same id.
        timers[id] =
            core::Timer::scheduled(seconds, repeats, [weak = weak_from_this(), id, repeats](core::Timer&) {
                auto self = weak.lock();
                if (!self) return;
                // A one-shot timer takes itself out of the table here, as clearing it after it has
                // run no longer reaches cancelTimer.
                if (!repeats) self->timers.erase(id);
                self->onScript([id](Shared& s) { s.fireTimer(id); });
            });
    }

    void cancelTimer(std::uint64_t id) {
        auto it = timers.find(id);
        // The timer may have fired between the script's call and this task.
        if (it == timers.end()) return;
        it->second->invalidate();
        timers.erase(it);
    }

    // ---- script thread ----

    JSContext* cx() const { return engine->context(); }

    void dispatchEvent(ViewTag tag, const std::string& eventName, const core::Value& payload) {
        // Looked up when the event arrives, not when it was sent, so the newest function is
        // called, and none if the script has since stopped listening or removed the view.
        auto it = script->handlers.find({tag, eventName});
        if (it == script->handlers.end()) return;
        // Rooted on the stack as well, because the listener may replace or remove itself while it
        // runs, which frees the stored root.
        JS::RootedValue function(cx(), JS::ObjectValue(**it->second));
        callWith(function, payload);
    }

    void callWith(JS::HandleValue function, const core::Value& argument) {
        JS::RootedValueArray<1> args(cx());
        if (!jsvalue::fromValue(cx(), argument, args[0])) {
            // An argument that cannot be turned into a script value is reported, and the function
            // is not called.
            engine->reportPendingException();
            return;
        }
        JS::RootedValue result(cx());
        engine->call(function, args, &result);
    }

    void settlePromise(std::uint64_t id, bool ok, const std::optional<core::Value>& value,
                       const std::string& error) {
        auto it = script->promises.find(id);
        // An id that is no longer in the table is ignored, so a promise is settled at most once.
        if (it == script->promises.end()) return;
        // Copied to a stack root before the entry goes, since erasing it drops the root that kept
        // the promise alive.
        JS::RootedObject promise(cx(), *it->second);
        script->promises.erase(it);
        JS::RootedValue v(cx());
        if (ok) {
            if (value && !jsvalue::fromValue(cx(), *value, &v)) return engine->reportPendingException();
            JS::ResolvePromise(cx(), promise, v);
        } else {
            makeError(error, &v);
            JS::RejectPromise(cx(), promise, v);
        }
    }

    // Builds the rejection reason with the script's own Error constructor, so that handlers get an
    // object with a message. If that fails, the pending exception is cleared and the bare text
    // serves as the reason.
    void makeError(const std::string& text, JS::MutableHandleValue out) {
        JS::RootedValue ctor(cx());
        JS::RootedValueArray<1> args(cx());
        JS::RootedObject error(cx());
        if (jsvalue::fromValue(cx(), core::Value(text), args[0]) &&
            JS_GetProperty(cx(), engine->global(), "Error", &ctor) &&
            JS::Construct(cx(), ctor, args, &error)) {
            out.setObject(*error);
            return;
        }
        JS_ClearPendingException(cx());
        jsvalue::fromValue(cx(), core::Value(text), out);
    }

    void fireTimer(std::uint64_t id) {
        auto it = script->timers.find(id);
        // The script may have cleared the timer after the main thread queued this tick; the
        // missing entry is what stops it.
        if (it == script->timers.end()) return;
        // Function and arguments are rooted here first: the entry is erased below for a one-shot
        // timer, and a repeating one may clear itself from inside its own function.
        JS::RootedValue function(cx(), JS::ObjectValue(**it->second.function));
        JS::RootedObject arguments(cx(), *it->second.arguments);
        if (!it->second.repeats) script->timers.erase(it);
        std::uint32_t count = 0;
        JS::GetArrayLength(cx(), arguments, &count);
        JS::RootedValueVector args(cx());
        JS::RootedValue element(cx());
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!JS_GetElement(cx(), arguments, i, &element) || !args.append(element)) break;
        }
        JS::RootedValue result(cx());
        engine->call(function, args, &result);
    }

    void runApplication(const std::string& name, const core::Value& parameters) {
        auto it = script->applications.find(name);
        if (it == script->applications.end()) {
            engine->reportError("<runtime>", 0, "no script application is registered under the name " + name);
            return;
        }
        JS::RootedValue function(cx(), JS::ObjectValue(**it->second));
        callWith(function, parameters);
    }

    void deliverLink(const core::Value& payload) {
        // Goes by index and reads the size each time, because a listener may register another one
        // and make the vector move its elements. The new listener then receives this link too.
        for (std::size_t i = 0; i < script->linkListeners.size(); ++i) {
            JS::RootedValue function(cx(), JS::ObjectValue(**script->linkListeners[i]));
            callWith(function, payload);
        }
    }

    // The host pointer is set before the api is installed and stays good while scripts run,
    // because Shared owns the engine.
    static Shared& of(JSContext* cx) { return *static_cast<Shared*>(ScriptEngine::from(cx)->host); }

    // The collector does not see a bare JSObject* kept in a map or vector; the persistent root
    // keeps the object alive and its address current. Make and drop these on the script thread.
    Rooted root(JSObject* object) { return std::make_unique<JS::PersistentRootedObject>(cx(), object); }

    // A new promise, kept until native code settles it.
    JSObject* newPromise(std::uint64_t& id) {
        // Returns null when the engine cannot make the promise. Otherwise the caller gets a bare
        // pointer and must root it before the next engine call.
        JS::RootedObject promise(cx(), JS::NewPromiseObject(cx(), nullptr));
        if (!promise) return nullptr;
        id = script->nextPromise++;
        script->promises[id] = root(promise);
        return promise;
    }

    void installApi();
};

// ---- the bundle API ----

namespace {

using Shared = Runtime::Shared;

// Sets the pending exception and returns false, the pair by which a native function tells the
// engine that it threw. Callers can therefore return its result directly.
bool throwError(JSContext* cx, const std::string& text) {
    JS_ReportErrorUTF8(cx, "%s", text.c_str());
    return false;
}

bool argTag(JSContext* cx, const JS::CallArgs& args, unsigned index, ViewTag& tag) {
    if (!args.get(index).isNumber()) return throwError(cx, "a view tag must be a number");
    double d = args.get(index).toNumber();
    // Up to 2^53 a double holds each whole number exactly, so a tag survives the trip through a
    // script number. A missing argument is undefined and fails the test above; a fraction is
    // dropped, so 3.7 means tag 3.
    if (!std::isfinite(d) || d < 0 || d > 9007199254740992.0)
        return throwError(cx, "a view tag must be a tag");
    tag = static_cast<ViewTag>(d);
    return true;
}

bool argString(JSContext* cx, const JS::CallArgs& args, unsigned index, const char* what, std::string& out) {
    if (!args.get(index).isString()) return throwError(cx, std::string(what) + " must be a string");
    JS::RootedString s(cx, args.get(index).toString());
    out = jsvalue::toUtf8(cx, s);
    return true;
}

bool argTags(JSContext* cx, const JS::CallArgs& args, unsigned index, std::vector<ViewTag>& out) {
    core::Value v;
    std::string error;
    // The conversion can fail with a script exception already pending, say from a getter, or with
    // just a reason in `error`. The first is passed on as it is, and the second is thrown here.
    if (!jsvalue::toValue(cx, args.get(index), v, error))
        return JS_IsExceptionPending(cx) ? false : throwError(cx, "tags" + error);
    const core::Array* array = v.asArray();
    if (!array) return throwError(cx, "tags must be an array of view tags");
    // One bad entry fails the whole call, and since nothing has been queued yet, no view is
    // touched.
    for (const core::Value& e : *array) {
        auto d = e.asNumber();
        if (!d || !std::isfinite(*d) || *d < 0 || *d > 9007199254740992.0)
            return throwError(cx, "tags must be view tags");
        out.push_back(static_cast<ViewTag>(*d));
    }
    return true;
}

// Splits script props into values for native code and the event listeners they name: a function
// value listens to the event of that name; null for a listened event stops listening. A module
// view's props are converted here, where they are, when they convert; the others, and any that
// do not convert so, cross as core::Value and are converted (or refused) on the main thread.
bool splitProps(JSContext* cx, Shared& s, ViewTag tag, const std::string& typeName, const ViewType* type,
                JS::HandleValue propsValue, core::Object& props, PreparedProps& prepared,
                std::vector<std::string>& installs) {
    // Calling without props is allowed and leaves all three outputs empty.
    if (propsValue.isNullOrUndefined()) return true;
    if (!propsValue.isObject()) return throwError(cx, "props must be an object");
    JS::RootedObject object(cx, &propsValue.toObject());
    JS::Rooted<JS::IdVector> ids(cx, JS::IdVector(cx));
    if (!JS_Enumerate(cx, object, &ids)) return false;
    JS::RootedValue value(cx);
    JS::RootedId id(cx);
    for (std::size_t i = 0; i < ids.length(); ++i) {
        id = ids[i];
        // Skips symbols and also keys that are array indices such as "0", which the engine keeps
        // as integers.
        if (!id.isString()) continue;
        JS::RootedString keyString(cx, id.toString());
        std::string key = jsvalue::toUtf8(cx, keyString);
        if (!JS_GetPropertyById(cx, object, id, &value)) return false;
        // Undefined counts as absent: it neither resets the prop nor removes a listener. Null does
        // both.
        if (value.isUndefined()) continue;
        if (value.isObject() && JS::IsCallable(&value.toObject())) {
            // Replaces an earlier listener for the same event. The function stays on this thread,
            // and the main thread learns just the event's name.
            s.script->handlers[{tag, key}] = s.root(&value.toObject());
            installs.push_back(key);
            continue;
        }
        // The listener goes at once, so events already on their way find none. The null then
        // travels on as a value and makes a view manager's prop drop its block.
        if (value.isNull()) s.script->handlers.erase({tag, key});
        // Root views and unknown tags have no type here, so all their props take the general path
        // below.
        if (const PropDefinition* p = type && type->module ? type->module->findProp(key) : nullptr) {
            std::shared_ptr<void> ready;
            // Reads the script's value directly, which spares building a core::Value for large
            // props. A refusal is no error yet: the value is converted in the general way and
            // judged on the main thread.
            jsvalue::readWhereItIs(cx, value, [&](ValueSource& source) {
                ready = p->prepare(source);
                return ready != nullptr;
            });
            if (JS_IsExceptionPending(cx)) return false;
            if (ready) {
                // The key is copied here because the next line moves it. The null stored there is
                // a placeholder: applyProps walks `props`, and without an entry it would not come
                // to the prepared value.
                prepared.emplace_back(key, std::move(ready));
                props.set(std::move(key), core::Value());
                continue;
            }
        }
        core::Value converted;
        std::string error;
        if (!jsvalue::toValue(cx, value, converted, error)) {
            if (JS_IsExceptionPending(cx)) return false;
            // A value that cannot cross costs just its own prop; the loop goes on with the rest.
            reportNative(typeName + ": prop " + key + " skipped: " + message(detail::prefixPath(key, error)));
            continue;
        }
        props.set(std::move(key), std::move(converted));
    }
    return true;
}

bool apiCreateView(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    Shared& s = Shared::of(cx);
    std::string name;
    if (!argString(cx, args, 0, "a view's module name", name)) return false;
    const ViewType* type = s.findType(name);
    if (!type) return throwError(cx, "no native view is named " + name);
    // The tag is given out here and returned before the view exists. Later calls may use it right
    // away, because their work is queued behind the creation.
    ViewTag tag = s.ui->allocateTag();
    // Recorded now so that an update in the same script run can already prepare its props by type.
    s.script->viewTypes[tag] = type;
    core::Object props;
    PreparedProps prepared;
    std::vector<std::string> installs;
    if (!splitProps(cx, s, tag, name, type, args.get(1), props, prepared, installs)) return false;
    s.ui->queue([weak = s.weak_from_this(), tag, name, props = std::move(props),
                 prepared = std::move(prepared), installs = std::move(installs)](UIManager&) {
        if (auto self = weak.lock()) self->createView(tag, name, props, prepared, installs);
    });
    args.rval().setNumber(static_cast<double>(tag));
    return true;
}

bool apiUpdateView(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    Shared& s = Shared::of(cx);
    ViewTag tag = 0;
    if (!argTag(cx, args, 0, tag)) return false;
    // An unknown tag is not an error here, since root views are in the main thread's table alone;
    // updateView decides whether there is a view.
    auto known = s.script->viewTypes.find(tag);
    const ViewType* type = known == s.script->viewTypes.end() ? nullptr : known->second;
    core::Object props;
    PreparedProps prepared;
    std::vector<std::string> installs;
    if (!splitProps(cx, s, tag, "view " + std::to_string(tag), type, args.get(1), props, prepared, installs))
        return false;
    s.ui->queue([weak = s.weak_from_this(), tag, props = std::move(props), prepared = std::move(prepared),
                 installs = std::move(installs)](UIManager&) {
        if (auto self = weak.lock()) self->updateView(tag, props, prepared, installs);
    });
    args.rval().setUndefined();
    return true;
}

bool apiSetChildren(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    Shared& s = Shared::of(cx);
    ViewTag tag = 0;
    std::vector<ViewTag> children;
    // The child tags are checked for form only; whether they name views is found out on the main
    // thread.
    if (!argTag(cx, args, 0, tag) || !argTags(cx, args, 1, children)) return false;
    s.ui->queue([weak = s.weak_from_this(), tag, children = std::move(children)](UIManager&) {
        if (auto self = weak.lock()) self->setChildren(tag, children);
    });
    args.rval().setUndefined();
    return true;
}

bool apiRemoveViews(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    Shared& s = Shared::of(cx);
    std::vector<ViewTag> tags;
    if (!argTags(cx, args, 0, tags)) return false;
    for (ViewTag t : tags) {
        s.script->viewTypes.erase(t);
        auto& handlers = s.script->handlers;
        // For tag 7 this erases from the first key with tag 7 up to the first with tag 8. The
        // script side forgets the view now, before the main thread removes it.
        handlers.erase(handlers.lower_bound({t, std::string()}),
                       handlers.lower_bound({t + 1, std::string()}));
    }
    s.ui->queue([weak = s.weak_from_this(), tags = std::move(tags)](UIManager&) {
        if (auto self = weak.lock()) self->removeViews(tags);
    });
    args.rval().setUndefined();
    return true;
}

bool restToArray(JSContext* cx, const JS::CallArgs& args, unsigned from, core::Array& out) {
    for (unsigned i = from; i < args.length(); ++i) {
        core::Value v;
        std::string error;
        if (!jsvalue::toValue(cx, args[i], v, error)) {
            if (JS_IsExceptionPending(cx)) return false;
            // Numbers the arguments from the first one passed on: with `from` at 2, the call's
            // third argument is "argument 0".
            return throwError(cx, "argument " + std::to_string(i - from) + error);
        }
        out.push_back(std::move(v));
    }
    return true;
}

bool apiCallViewManager(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    Shared& s = Shared::of(cx);
    std::string name, method;
    if (!argString(cx, args, 0, "a view manager's module name", name) ||
        !argString(cx, args, 1, "a method name", method))
        return false;
    const ViewType* type = s.findType(name);
    // Views that come from modules are in the same table but have no manager, so they are refused
    // here.
    if (!type || !type->manager) return throwError(cx, "no view manager is named " + name);
    const ViewManagerMethodDescription* m = type->manager->findMethod(method);
    if (!m) return throwError(cx, name + " has no method " + method);
    core::Array values;
    if (!restToArray(cx, args, 2, values)) return false;
    std::string error;
    bool ok = false;
    try {
        // Called directly on the script thread, not queued like the view calls, so a failure can
        // be thrown to the calling script. The method must not expect view work queued earlier in
        // this batch to be done.
        ok = m->call(*type->managerInstance, values, error);
    } catch (const std::exception& e) {
        error = std::string(": ") + e.what();
    }
    if (!ok) return throwError(cx, name + "." + method + ": " + message(error));
    args.rval().setUndefined();
    return true;
}

bool apiCallAsync(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    Shared& s = Shared::of(cx);
    ViewTag tag = 0;
    std::string name;
    if (!argTag(cx, args, 0, tag) || !argString(cx, args, 1, "a function name", name)) return false;
    std::uint64_t id = 0;
    // Made before the remaining arguments are read, so a bad one can reject the call and need not
    // throw out of it. A bad tag or name, checked above, still throws.
    JS::RootedObject promise(cx, s.newPromise(id));
    if (!promise) return false;
    core::Array values;
    if (!restToArray(cx, args, 2, values)) {
        // Arguments that cannot cross reject the call.
        JS::RootedValue reason(cx);
        if (!JS_GetPendingException(cx, &reason)) return false;
        JS_ClearPendingException(cx);
        // Nothing was queued that would settle this id, so the entry is taken out by hand.
        s.script->promises.erase(id);
        JS::RejectPromise(cx, promise, reason);
        args.rval().setObject(*promise);
        return true;
    }
    s.ui->queue([weak = s.weak_from_this(), id, tag, name, values = std::move(values)](UIManager&) {
        if (auto self = weak.lock()) self->callAsync(id, tag, name, values);
    });
    args.rval().setObject(*promise);
    return true;
}

bool apiRegisterApp(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    Shared& s = Shared::of(cx);
    std::string name;
    if (!argString(cx, args, 0, "an application name", name)) return false;
    if (!args.get(1).isObject() || !JS::IsCallable(&args.get(1).toObject()))
        return throwError(cx, "an application must be a function");
    // A second registration under the same name replaces the first.
    s.script->applications[name] = s.root(&args.get(1).toObject());
    args.rval().setUndefined();
    return true;
}

bool apiOnUrl(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    Shared& s = Shared::of(cx);
    if (!args.get(0).isObject() || !JS::IsCallable(&args.get(0).toObject()))
        return throwError(cx, "a link listener must be a function");
    s.script->linkListeners.push_back(s.root(&args.get(0).toObject()));
    args.rval().setUndefined();
    return true;
}

bool startTimer(JSContext* cx, unsigned argc, JS::Value* vp, bool repeats) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    Shared& s = Shared::of(cx);
    if (!args.get(0).isObject() || !JS::IsCallable(&args.get(0).toObject()))
        return throwError(cx, "a timer needs a function");
    double ms = 0;
    // The conversion may call the script's own valueOf, which can throw. A missing delay stays 0,
    // and "250" counts as 250.
    if (args.length() > 1 && !JS::ToNumber(cx, args[1], &ms)) return false;
    // Delays that are no finite non-negative number count as 0; the longest is about 24.8 days.
    if (!std::isfinite(ms) || ms < 0) ms = 0;
    ms = std::min(ms, 2147483647.0);
    // Keeps an interval of 0 from repeating with no pause at all; a timeout may stay at 0.
    if (repeats) ms = std::max(ms, 1.0);
    // Collects what follows the delay: setTimeout(f, 100, "a", "b") keeps ["a", "b"] and later
    // calls f("a", "b").
    JS::RootedObject rest(cx, JS::NewArrayObject(cx, 0));
    if (!rest) return false;
    for (unsigned i = 2; i < args.length(); ++i)
        if (!JS_SetElement(cx, rest, i - 2, args[i])) return false;
    std::uint64_t id = s.script->nextTimer++;
    // Stored before the main thread hears of the timer, so the first tick is sure to find its
    // entry, however short the delay.
    s.script->timers[id] = TimerEntry{s.root(&args[0].toObject()), s.root(rest), repeats};
    core::RunLoop::main().post([weak = s.weak_from_this(), id, seconds = ms / 1000.0, repeats] {
        if (auto self = weak.lock()) self->startTimer(id, seconds, repeats);
    });
    args.rval().setNumber(static_cast<double>(id));
    return true;
}

bool apiSetTimeout(JSContext* cx, unsigned argc, JS::Value* vp) {
    return startTimer(cx, argc, vp, false);
}
bool apiSetInterval(JSContext* cx, unsigned argc, JS::Value* vp) {
    return startTimer(cx, argc, vp, true);
}

// Serves timeouts and intervals alike, as both draw ids from one counter. Anything that is no live
// id is ignored without an exception.
bool apiClearTimer(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    Shared& s = Shared::of(cx);
    args.rval().setUndefined();
    if (!args.get(0).isNumber()) return true;
    double d = args[0].toNumber();
    if (!std::isfinite(d) || d < 1 || d > 9007199254740992.0) return true;
    auto id = static_cast<std::uint64_t>(d);
    // Erasing the entry stops the timer at once, even if a tick is already queued. An id that has
    // fired or was cleared before has no entry, and the main thread is not troubled.
    if (!s.script->timers.erase(id)) return true;
    // Posted to the same run loop as the start, and after it, so the timer exists there by the
    // time it is cancelled.
    core::RunLoop::main().post([weak = s.weak_from_this(), id] {
        if (auto self = weak.lock()) self->cancelTimer(id);
    });
    return true;
}

bool consoleWrite(JSContext* cx, unsigned argc, JS::Value* vp, FILE* stream) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    std::string line;
    for (unsigned i = 0; i < args.length(); ++i) {
        if (i) line += ' ';
        line += jsvalue::describe(cx, args[i]);
    }
    line += '\n';
    // The line is written in one piece and not through a format, so percent signs and zero bytes
    // pass unchanged. The flush makes it visible at once when the output goes to a pipe or file.
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
    args.rval().setUndefined();
    return true;
}

bool apiConsoleLog(JSContext* cx, unsigned argc, JS::Value* vp) {
    return consoleWrite(cx, argc, vp, stdout);
}
bool apiConsoleError(JSContext* cx, unsigned argc, JS::Value* vp) {
    return consoleWrite(cx, argc, vp, stderr);
}

bool apiDumpViews(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    Shared& s = Shared::of(cx);
    std::uint64_t id = 0;
    JS::RootedObject promise(cx, s.newPromise(id));
    if (!promise) return false;
    // Goes through the same queue as the view calls, so the answer shows the views as the calls
    // made before it left them.
    s.ui->queue([weak = s.weak_from_this(), id](UIManager&) {
        auto self = weak.lock();
        if (!self) return;
        auto window = self->window.lock();
        if (!window) return self->settle(id, false, {}, "the runtime has no window");
        // Lays the tree out first, so the description holds current frames and not those from
        // before the latest changes.
        window->layoutPass();
        self->settle(id, true, ui::describeViewTree(*window), {});
    });
    args.rval().setObject(*promise);
    return true;
}

bool apiSnapshot(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    Shared& s = Shared::of(cx);
    std::string path;
    if (!argString(cx, args, 0, "a snapshot path", path)) return false;
    std::uint64_t id = 0;
    JS::RootedObject promise(cx, s.newPromise(id));
    if (!promise) return false;
    s.ui->queue([weak = s.weak_from_this(), id, path](UIManager&) {
        auto self = weak.lock();
        if (!self) return;
        auto window = self->window.lock();
        if (!window) return self->settle(id, false, {}, "the runtime has no window");
        bool ok = window->writeSnapshot(path);
        // Resolves with the path as the script gave it; the value is ignored when the promise is
        // rejected.
        self->settle(id, ok, core::Value(path),
                     ok ? std::string() : "the snapshot could not be written to " + path);
    });
    args.rval().setObject(*promise);
    return true;
}

struct ApiFunction {
    const char* name;
    JSNative native;
    // Becomes the function's `length` in the script. It is not enforced, and each function checks
    // its own arguments.
    unsigned argc;
};

bool defineAll(JSContext* cx, JS::HandleObject target, std::initializer_list<ApiFunction> functions) {
    for (const ApiFunction& f : functions)
        if (!JS_DefineFunction(cx, target, f.name, f.native, f.argc, JSPROP_ENUMERATE)) return false;
    return true;
}

bool defineObject(JSContext* cx, JS::HandleObject global, const char* name,
                  std::initializer_list<ApiFunction> functions) {
    JS::RootedObject object(cx, JS_NewPlainObject(cx));
    // Read-only means that a script cannot assign another object to the name, while the functions
    // inside the object can still be replaced. The order matters too: the functions are in place
    // before the object becomes visible.
    return object && defineAll(cx, object, functions) &&
           JS_DefineProperty(cx, global, name, object, JSPROP_ENUMERATE | JSPROP_READONLY);
}

// vorn.packagePath: where the application package lies, so the bundle can name its own resources.
bool definePackagePath(JSContext* cx, JS::HandleObject global) {
    // Looks the object up on the global, so it must run after "vorn" has been defined.
    JS::RootedValue vornValue(cx);
    if (!JS_GetProperty(cx, global, "vorn", &vornValue) || !vornValue.isObject()) return false;
    JS::RootedObject vorn(cx, &vornValue.toObject());
    std::error_code ec;
    std::string path = std::filesystem::absolute(core::Bundle::main()->path(), ec).string();
    // If no absolute path can be worked out, the bundle's path is used as it stands.
    if (ec) path = core::Bundle::main()->path();
    JS::RootedValue value(cx);
    return jsvalue::fromValue(cx, core::Value(path), &value) &&
           JS_DefineProperty(cx, vorn, "packagePath", value, JSPROP_ENUMERATE | JSPROP_READONLY);
}

} // namespace

// The steps are joined by &&, so the first failure leaves the later functions undefined and is
// reported at the end. The order puts "vorn" before the package path that is added to it.
void Runtime::Shared::installApi() {
    JS::RootedObject global(cx(), engine->global());
    bool ok =
        defineObject(cx(), global, "vorn",
                     {{"createView", apiCreateView, 2},
                      {"updateView", apiUpdateView, 2},
                      {"setChildren", apiSetChildren, 2},
                      {"removeViews", apiRemoveViews, 1},
                      {"callViewManager", apiCallViewManager, 2},
                      {"callAsync", apiCallAsync, 2},
                      {"registerApp", apiRegisterApp, 2},
                      {"onUrl", apiOnUrl, 1}}) &&
        definePackagePath(cx(), global) &&
        defineObject(cx(), global, "debug", {{"dumpViews", apiDumpViews, 0}, {"snapshot", apiSnapshot, 1}}) &&
        defineObject(cx(), global, "console",
                     {{"log", apiConsoleLog, 0},
                      {"info", apiConsoleLog, 0},
                      {"warn", apiConsoleError, 0},
                      {"error", apiConsoleError, 0}}) &&
        defineAll(cx(), global,
                  {{"setTimeout", apiSetTimeout, 2},
                   {"setInterval", apiSetInterval, 2},
                   {"clearTimeout", apiClearTimer, 1},
                   {"clearInterval", apiClearTimer, 1}});
    if (!ok) engine->reportPendingException();
}

// ---- Runtime ----

std::shared_ptr<Runtime> Runtime::make(std::shared_ptr<ModuleList> moduleList) {
    std::shared_ptr<Runtime> runtime(new Runtime());
    runtime->start(std::move(moduleList));
    return runtime;
}

// The order counts: the type table must be complete before the queue gets its first task, because
// from then on both threads read it without a lock. This method runs on the main thread.
void Runtime::start(std::shared_ptr<ModuleList> moduleList) {
    ui = UIManager::make();
    context = AppContext::make(moduleList, ui);
    shared = std::make_shared<Shared>();
    shared->ui = ui;
    shared->context = context;

    // Must come before the loop, which takes the names from the registry.
    registerBuiltinViewManagers();
    for (const std::string& name : ViewManagerRegistry::shared().moduleNames()) {
        auto type = std::make_unique<ViewType>();
        type->name = name;
        type->manager = ViewManagerRegistry::shared().find(name);
        type->managerInstance = type->manager->makeManager();
        type->managerInstance->setUIManager(ui);
        shared->types[name] = std::move(type);
    }
    for (const ModuleDefinition& definition : context->definitions()) {
        if (!definition.viewDefinition()) continue;
        // Managers were entered first, so on a clash of names the manager's view stays and the
        // module's is left out.
        if (shared->types.count(definition.name())) {
            core::log::error("A view is already named %s; the module's view is left out",
                             {definition.name()});
            continue;
        }
        auto type = std::make_unique<ViewType>();
        type->name = definition.name();
        type->module = &*definition.viewDefinition();
        shared->types[definition.name()] = std::move(type);
    }

    shared->linkObserver = core::NotificationCenter::shared().addObserver(
        LinkHandler::openUrlNotification, nullptr, nullptr,
        [weak = std::weak_ptr<Shared>(shared)](const core::Notification& n) {
            // Links arrive as notifications and are passed to the script thread; with the shared
            // state gone they are dropped.
            if (auto self = weak.lock())
                self->onScript([payload = n.userInfo](Shared& s) { s.deliverLink(payload); });
        });

    shared->queue = core::DispatchQueue::makeSerial(core::Bundle::main()->identifier() + ".script");
    // The first task on the serial queue, so whatever is queued later, such as loading the bundle,
    // finds the engine ready. It is built here because a script context belongs to the thread that
    // made it.
    shared->queue->async([weak = std::weak_ptr<Shared>(shared)] {
        auto self = weak.lock();
        if (!self) return;
        auto engine = std::make_unique<ScriptEngine>();
        // `engine` stays empty then, and the tasks that follow return without doing anything.
        if (!engine->ok()) return;
        // Must be set before any api function can run, as each finds its Shared through this
        // pointer.
        engine->host = self.get();
        // A raw pointer is enough, since Shared owns the engine and with it this callback; a
        // strong one would make a cycle.
        engine->onError = [raw = self.get()] { ++raw->errors; };
        self->engine = std::move(engine);
        self->liveEngine = self->engine.get();
        self->script = std::make_unique<ScriptSide>();
        self->installApi();
    });
}

Runtime::~Runtime() {
    // Empty when start() threw before it made the shared state.
    if (!shared) return;
    // Comes first, so no new task is accepted and those still waiting return as soon as they
    // start.
    shared->stopping = true;
    core::NotificationCenter::shared().removeObserver(shared->linkObserver);
    // Interrupt a script that runs on, then tear the engine down on its own thread.
    std::shared_ptr<Shared> s = shared;
    if (ScriptEngine* engine = s->liveEngine.load()) engine->requestStop();
    // Waits for the task that is running and for the queue before it; after this no script code
    // can reach the shared state, and the main thread can clear the rest alone.
    s->queue->sync([s] {
        s->liveEngine = nullptr;
        // The persistent roots must go before the context they are registered with.
        s->script.reset();
        s->engine.reset();
    });
    for (auto& [id, timer] : s->timers)
        timer->invalidate();
    s->timers.clear();
    // Views are released here, on the main thread.
    s->ui->viewRegistry().clear();
    s->viewTypes.clear();
}

void Runtime::loadBundle(const core::Url& url) {
    // A URL that is not a file URL is used as a path with its full text.
    std::string path = url.filePath().value_or(url.absoluteString());
    shared->onScript([path](Shared& s) {
        // Read on the script thread, so a large bundle does not hold up the main thread. A failed
        // read is reported under the path, and nothing is evaluated.
        auto source = core::paths::readFile(path);
        if (!source) {
            s.engine->reportError(path, 0, "the bundle could not be read");
            return;
        }
        s.engine->evaluate(*source, path);
    });
}

void Runtime::evaluate(std::string source, std::string fileName) {
    shared->onScript([source = std::move(source), fileName = std::move(fileName)](Shared& s) {
        s.engine->evaluate(source, fileName);
    });
}

// Call on the main thread. The script side gets no type entry for this tag, so props sent to a
// root view cross as core::Value. The returned tag is what a script needs to give the root its
// children.
ViewTag Runtime::addRootView(const std::shared_ptr<ui::View>& rootView) {
    ViewTag tag = ui->allocateTag();
    rootView->setTag(tag);
    ui->viewRegistry().add(tag, rootView);
    // From here on setChildren and removeViews leave the view where the host put it.
    shared->rootTags.insert(tag);
    shared->viewTypes[tag] = shared->findType("View");
    return tag;
}

// Queued like loadBundle, so call it after that: the bundle has then run and registered its
// applications by the time the name is looked up.
void Runtime::runApplication(const std::string& name, core::Object parameters) {
    shared->onScript([name, parameters = core::Value(std::move(parameters))](Shared& s) {
        s.runApplication(name, parameters);
    });
}

std::size_t Runtime::errorCount() const {
    // Counts errors reported so far; tasks still waiting on the script thread may add more.
    return shared->errors.load();
}

void Runtime::setWindow(const std::shared_ptr<ui::Window>& window) {
    shared->window = window;
}

} // namespace vorn::script

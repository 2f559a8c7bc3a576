#pragma once

#include <js/Promise.h>
#include <jsapi.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::script {

// One SpiderMonkey context with its global, used only on the thread that made it. Script errors
// are reported with file, line and message on standard error and in the system log; after an
// error the engine goes on.
//
// The script's heap has a limit: what it keeps in the engine's collected heap and what those
// things hold outside it (array elements, long strings, buffers). It is checked after the
// collections that the engine makes as memory fills; a script past it is stopped with an
// out-of-memory error, reported like any script error.
class ScriptEngine {
public:
    // The limit for engines made from now on: VORN_SCRIPT_HEAP_MB when it names a whole number of
    // megabytes from 16 to 3072, else 256 MB, until setHeapLimit changes it.
    static std::size_t heapLimit();
    static void setHeapLimit(std::size_t bytes);

    // Null context (ok() false) when the engine could not start.
    ScriptEngine();
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    bool ok() const { return cx != nullptr; }
    JSContext* context() const { return cx; }
    JS::HandleObject global() const { return *globalObject; }

    // What the embedding keeps with the engine (the runtime's state); natives reach it by context.
    void* host = nullptr;
    static ScriptEngine* from(JSContext* cx);

    // Called after every error reported (the runtime counts them).
    std::function<void()> onError;

    // Runs script text; false (reported) on an error.
    bool evaluate(std::string_view source, const std::string& fileName);
    // Calls a function value; false (reported) on an error.
    bool call(JS::HandleValue function, const JS::HandleValueArray& args, JS::MutableHandleValue result);
    // Reports the pending exception, if any, and clears it.
    void reportPendingException();
    void reportError(const std::string& file, unsigned line, const std::string& message);
    // Runs the promise jobs, then reports the rejections that no handler took.
    void runJobs();

    // Any thread: makes a running script stop at its next interrupt check, for good.
    void requestStop();
    bool stopping() const { return stopRequested.load(); }

private:
    static bool interrupted(JSContext* cx);
    static void collected(JSContext* cx, JSGCStatus status, JS::GCReason reason, void* data);
    // The heap the script keeps now, by the engine's own memory report.
    std::size_t heapInUse();
    bool overHeapLimit();
    static void trackRejection(JSContext* cx, bool mutedErrors, JS::HandleObject promise,
                               JS::PromiseRejectionHandlingState state, void* data);
    void reportRejection(JS::HandleObject promise);

    JSContext* cx = nullptr;
    std::unique_ptr<JS::PersistentRootedObject> globalObject;
    JS::Realm* previousRealm = nullptr;
    std::vector<std::unique_ptr<JS::PersistentRootedObject>> unhandledRejections;
    std::atomic<bool> stopRequested{false};
    std::size_t limit = heapLimit();
    bool heapCheckDue = false;
};

} // namespace vorn::script

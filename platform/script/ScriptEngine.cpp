#include "platform/script/ScriptEngine.h"

#include "platform/core/Log.h"
#include "platform/script/JsConvert.h"

#include <js/CompilationAndEvaluation.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/GCAPI.h>
#include <js/Initialization.h>
#include <js/MemoryMetrics.h>
#include <js/Promise.h>
#include <js/SourceText.h>
#include <jsfriendapi.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <string>

namespace vorn::script {
namespace {

JSClass globalClass = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};

constexpr std::size_t defaultHeapLimit = 256u << 20;
constexpr std::size_t smallestHeapLimit = 16u << 20;
// The engine takes its own hard limit as 32 bits; with a quarter more for it (below), 3 GB fits.
constexpr std::size_t largestHeapLimit = std::size_t(3072) << 20;
// The worker's stack is 8 MB; deep script recursion ends in an exception well before it.
constexpr std::size_t nativeStackQuota = 2u << 20;

std::size_t heapLimitFromEnvironment() {
    const char* text = std::getenv("VORN_SCRIPT_HEAP_MB");
    if (!text) return defaultHeapLimit;
    std::size_t mb = 0;
    const char* end = text + std::strlen(text);
    auto [at, ec] = std::from_chars(text, end, mb);
    if (ec != std::errc() || at != end || mb < (smallestHeapLimit >> 20) || mb > (largestHeapLimit >> 20)) {
        core::log::error("VORN_SCRIPT_HEAP_MB is no whole number of megabytes from 16 to 3072; the "
                         "script heap keeps its limit of 256 MB");
        return defaultHeapLimit;
    }
    return mb << 20;
}

std::atomic<std::size_t>& limitForNewEngines() {
    static std::atomic<std::size_t> limit{heapLimitFromEnvironment()};
    return limit;
}

// The engine's memory report, summed: used cells of the collected heap and the memory they hold.
std::size_t usableSize(const void* p) {
    return malloc_usable_size(const_cast<void*>(p));
}

struct HeapReport : JS::RuntimeStats {
    HeapReport() : JS::RuntimeStats(usableSize) {}
    void initExtraRealmStats(JS::Realm*, JS::RealmStats*, const JS::AutoRequireNoGC&) override {}
    void initExtraZoneStats(JS::Zone*, JS::ZoneStats*, const JS::AutoRequireNoGC&) override {}
};

void initEngineOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!JS_Init()) {
            core::log::error("The script engine could not be initialised");
            return;
        }
        // The engine's helper threads must end before its library unloads at exit.
        std::atexit([] { JS_ShutDown(); });
    });
}

} // namespace

std::size_t ScriptEngine::heapLimit() {
    return limitForNewEngines().load();
}

void ScriptEngine::setHeapLimit(std::size_t bytes) {
    limitForNewEngines() = std::clamp(bytes, smallestHeapLimit, largestHeapLimit);
}

ScriptEngine::ScriptEngine() {
    initEngineOnce();
    // The engine's own hard limit on its collected heap lies a quarter above ours: near it every
    // allocation collects again, and our check stops a growing script before it gets there.
    cx = JS_NewContext(static_cast<std::uint32_t>(limit + limit / 4));
    if (!cx) {
        core::log::error("The script engine could not make a context");
        return;
    }
    JS_SetContextPrivate(cx, this);
    JS_SetNativeStackQuota(cx, nativeStackQuota);
    ::js::UseInternalJobQueues(cx);
    if (!JS::InitSelfHostedCode(cx)) {
        core::log::error("The script engine could not start");
        JS_DestroyContext(cx);
        cx = nullptr;
        return;
    }
    JS_AddInterruptCallback(cx, &ScriptEngine::interrupted);
    JS_SetGCCallback(cx, &ScriptEngine::collected, this);
    JS::SetPromiseRejectionTrackerCallback(cx, &ScriptEngine::trackRejection, this);
    JS::RealmOptions options;
    globalObject = std::make_unique<JS::PersistentRootedObject>(
        cx, JS_NewGlobalObject(cx, &globalClass, nullptr, JS::FireOnNewGlobalHook, options));
    if (!*globalObject) {
        core::log::error("The script engine could not make its global object");
        globalObject.reset();
        JS_DestroyContext(cx);
        cx = nullptr;
        return;
    }
    previousRealm = JS::EnterRealm(cx, *globalObject);
    if (!JS::InitRealmStandardClasses(cx)) core::log::error("The script engine could not set up its classes");
}

// Persistent roots are registered with the context, so the listed promises and the global must be
// released before it is destroyed.
ScriptEngine::~ScriptEngine() {
    if (!cx) return;
    unhandledRejections.clear();
    JS::LeaveRealm(cx, previousRealm);
    globalObject.reset();
    JS_DestroyContext(cx);
}

ScriptEngine* ScriptEngine::from(JSContext* cx) {
    return static_cast<ScriptEngine*>(JS_GetContextPrivate(cx));
}

bool ScriptEngine::evaluate(std::string_view source, const std::string& fileName) {
    if (!cx || stopping()) return false;
    JS::CompileOptions options(cx);
    options.setFileAndLine(fileName.c_str(), 1);
    JS::SourceText<mozilla::Utf8Unit> text;
    // Borrowed means the engine neither copies nor frees the characters, so the caller's buffer
    // has to last through this call.
    if (!text.init(cx, source.data(), source.size(), JS::SourceOwnership::Borrowed)) {
        reportPendingException();
        return false;
    }
    JS::RootedValue result(cx);
    if (!JS::Evaluate(cx, options, text, &result)) {
        reportPendingException();
        return false;
    }
    return true;
}

bool ScriptEngine::call(JS::HandleValue function, const JS::HandleValueArray& args,
                        JS::MutableHandleValue result) {
    if (!cx || stopping()) return false;
    if (!JS_CallFunctionValue(cx, nullptr, function, args, result)) {
        reportPendingException();
        return false;
    }
    return true;
}

void ScriptEngine::reportPendingException() {
    // A script stopped by an interrupt has no exception: nothing to report.
    if (!cx || !JS_IsExceptionPending(cx)) return;
    JS::ExceptionStack stack(cx);
    if (!JS::StealPendingExceptionStack(cx, &stack)) {
        JS_ClearPendingException(cx);
        reportError("<script>", 0, "an error that could not be read");
        return;
    }
    JS::ErrorReportBuilder builder(cx);
    // NoSideEffects keeps the builder from running script code, such as a custom toString, while
    // it describes the error.
    if (!builder.init(cx, stack, JS::ErrorReportBuilder::NoSideEffects)) {
        JS_ClearPendingException(cx);
        reportError("<script>", 0, "an error that could not be read");
        return;
    }
    const JSErrorReport* report = builder.report();
    std::string file = report && report->filename ? report->filename : "<script>";
    unsigned line = report ? report->lineno : 0;
    std::string message = builder.toStringResult() ? builder.toStringResult().c_str() : "uncaught exception";
    reportError(file, line, message);
}

void ScriptEngine::reportError(const std::string& file, unsigned line, const std::string& message) {
    // Where the error is goes into the system log in the clear; the message stays a private argument.
    std::string where = file;
    // The location becomes part of the format string, where a %s in a file name would take the
    // message's place. For example, "a%sb.js" becomes "a?sb.js".
    for (std::size_t at = where.find("%s"); at != std::string::npos; at = where.find("%s", at))
        where[at] = '?';
    core::log::error("Script error: " + where + ":" + std::to_string(line) + ": %s", {message});
    if (onError) onError();
}

void ScriptEngine::runJobs() {
    if (!cx || stopping()) return;
    ::js::RunJobs(cx);
    reportPendingException();
    // Taking the list after the jobs lets a handler attached by a job remove its promise first.
    // The loop walks a local list, so a rejection tracked meanwhile cannot disturb it.
    auto pending = std::move(unhandledRejections);
    unhandledRejections.clear();
    for (auto& promise : pending) {
        JS::RootedObject p(cx, *promise);
        reportRejection(p);
    }
}

// The flag is set before the interrupt is requested; in the other order the callback could run
// first, see no stop and let the script go on.
void ScriptEngine::requestStop() {
    stopRequested = true;
    if (cx) JS_RequestInterruptCallback(cx);
}

bool ScriptEngine::interrupted(JSContext* cx) {
    ScriptEngine* engine = from(cx);
    if (!engine || engine->stopping()) return false;
    // Returning false stops the script for good; it cannot catch that and allocate on.
    return !engine->overHeapLimit();
}

void ScriptEngine::collected(JSContext* cx, JSGCStatus status, JS::GCReason reason, void* data) {
    if (status != JSGC_END) return;
    auto* engine = static_cast<ScriptEngine*>(data);
    // The report walks the heap, so it waits for a sign: a collected heap three quarters full, or
    // a collection that memory held outside it called for. It runs at the script's next safe point.
    const std::size_t collectedBytes = JS_GetGCParameter(cx, JSGC_BYTES);
    if (collectedBytes > engine->limit / 4 * 3 || reason == JS::GCReason::TOO_MUCH_MALLOC) {
        engine->heapCheckDue = true;
        JS_RequestInterruptCallback(cx);
    }
}

std::size_t ScriptEngine::heapInUse() {
    HeapReport report;
    if (!JS::CollectRuntimeStats(cx, &report, nullptr, false)) return 0;
    JS::ServoSizes sizes;
    report.addToServoSizes(&sizes);
    report.zTotals.addToServoSizes(&sizes);
    report.realmTotals.addToServoSizes(&sizes);
    return sizes.gcHeapUsed + sizes.mallocHeap;
}

bool ScriptEngine::overHeapLimit() {
    if (!heapCheckDue) return false;
    // A full collection first, so that the report counts only what the script still holds (a
    // collection under way may have marked what an ended task left behind).
    JS_GC(cx);
    heapCheckDue = false;
    const std::size_t used = heapInUse();
    if (used <= limit) return false;
    JS::AutoFilename file;
    unsigned line = 0;
    const bool known = JS::DescribeScriptedCaller(cx, &file, &line);
    reportError(known && file.get() ? file.get() : "<script>", known ? line : 0,
                "out of memory: the script heap went past its limit of " + std::to_string(limit >> 20) +
                    " MB");
    return true;
}

// A promise rejected without a handler is listed, then struck off if one is attached before the
// next report, as with a catch added one statement later. The root keeps the promise alive and its
// address current, so the comparison holds across collections.
void ScriptEngine::trackRejection(JSContext* cx, bool, JS::HandleObject promise,
                                  JS::PromiseRejectionHandlingState state, void* data) {
    auto* engine = static_cast<ScriptEngine*>(data);
    auto& list = engine->unhandledRejections;
    if (state == JS::PromiseRejectionHandlingState::Unhandled) {
        list.push_back(std::make_unique<JS::PersistentRootedObject>(cx, promise));
        return;
    }
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (**it == promise) {
            list.erase(it);
            return;
        }
    }
}

void ScriptEngine::reportRejection(JS::HandleObject promise) {
    JS::RootedValue reason(cx, JS::GetPromiseResult(promise));
    std::string file = "<script>";
    unsigned line = 0;
    if (reason.isObject()) {
        JS::RootedObject error(cx, &reason.toObject());
        if (JSErrorReport* report = JS_ErrorFromException(cx, error)) {
            if (report->filename) file = report->filename;
            line = report->lineno;
        }
    }
    reportError(file, line, "unhandled promise rejection: " + jsvalue::describe(cx, reason));
}

} // namespace vorn::script

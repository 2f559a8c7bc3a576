/*
 * Wraps one SpiderMonkey context and its global, and turns script failures into log entries. When
 * the context or the global cannot be made, the context pointer stays null, and the calls that run
 * script test it first. Promise reactions wait until runJobs is called; rejections collect in a
 * list through an engine callback and are reported after the jobs. A stop request sets an atomic
 * flag that ends running script and turns later calls away.
 */
#include "platform/script/ScriptEngine.h"

#include "platform/core/Log.h"
#include "platform/script/JsConvert.h"

#include <js/CompilationAndEvaluation.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/Initialization.h>
#include <js/Promise.h>
#include <js/SourceText.h>
#include <jsfriendapi.h>

#include <cstdlib>
#include <mutex>

namespace vorn::script {
namespace {

JSClass globalClass = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};

// This is 268,435,456 bytes, the most the garbage-collected heap may hold.
constexpr std::uint32_t heapBytes = 256u << 20;
// The worker's stack is 8 MB; deep script recursion ends in an exception well before it.
constexpr std::size_t nativeStackQuota = 2u << 20;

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

ScriptEngine::ScriptEngine() {
    initEngineOnce();
    cx = JS_NewContext(heapBytes);
    if (!cx) {
        core::log::error("The script engine could not make a context");
        return;
    }
    // The interrupt callback is static and receives only the context, so from() needs this pointer
    // to find the engine.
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
    // The realm stays entered until the destructor, so evaluate and call need not enter it
    // themselves.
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

// Returning false ends the script without a pending exception, so script code cannot catch it and
// nothing is reported.
bool ScriptEngine::interrupted(JSContext* cx) {
    ScriptEngine* engine = from(cx);
    return !engine || !engine->stopping();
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

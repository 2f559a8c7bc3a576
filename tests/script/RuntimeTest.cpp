// The runtime running real bundles headless: views made by module name, props, events, async
// functions, UI-manager commands, timers and errors.
#include "platform/script/Runtime.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/script/AppContext.h"
#include "platform/script/ClassRegistry.h"
#include "platform/script/EventSender.h"
#include "platform/script/Module.h"
#include "platform/script/ModuleList.h"
#include "platform/script/ModuleView.h"
#include "platform/script/ScriptEngine.h"
#include "platform/script/ScriptHostFactory.h"
#include "platform/script/UIManager.h"
#include "platform/script/ViewManager.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/support/BundleRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace vorn;

namespace {

// A view-manager view that records what reaches it.
class ProbeView : public ui::View {
public:
    const char* className() const override { return "ProbeView"; }
    void setLabel(std::optional<std::string> t) { label = t.value_or("<none>"); }
    void setCount(std::int64_t c) { count = c; }
    void setOnPing(script::BubblingEventBlock block) { onPing = std::move(block); }

    std::string label;
    // Both numbers start at -1, a value no bundle here sends to them, so a prop that was skipped
    // still reads -1.
    std::int64_t count = -1;
    std::int64_t volumeMs = -1;
    script::BubblingEventBlock onPing;
};

// Atomic because poke() touches both off the main thread while the queued block and the test use
// them on it.
std::atomic<bool> pokeMethodRanOffMain{false};
std::atomic<bool> pokeBlockRan{false};
// Plain bools are enough for these two: the block writes them on the main thread before it sets
// pokeBlockRan, and the test reads them on the same thread after seeing that flag.
bool pokeBlockOnMain = false;
bool pokeBlockFoundProbe = false;

// Exposes ProbeView to scripts as "Probe". The setters named in describe() act on the view itself,
// while setVolume and poke are methods of the manager that get the view or its tag passed in.
class ProbeManager : public script::ViewManager {
public:
    std::shared_ptr<ui::View> view() override { return std::make_shared<ProbeView>(); }

    // Touches no view itself: it queues a block that looks the tag up when it runs. The tag and
    // value are captured by copy because the call has returned by then.
    void poke(script::ViewTag viewTag, double value) {
        // True only if the method runs off the main thread and before its block, so the one flag
        // checks both the thread and the order.
        pokeMethodRanOffMain = !core::RunLoop::main().isMainThread() && !pokeBlockRan;
        uiManager().addUIBlock([viewTag, value](script::UIManager&, const script::ViewRegistry& views) {
            pokeBlockOnMain = core::RunLoop::main().isMainThread();
            auto probe = std::dynamic_pointer_cast<ProbeView>(views.find(viewTag));
            pokeBlockFoundProbe = probe != nullptr;
            // The cast drops the fraction, so 12.9 becomes 12.
            if (probe) probe->count = static_cast<std::int64_t>(value);
            // Set last, because the test waits on this flag and then reads what the lines above
            // stored.
            pokeBlockRan = true;
        });
    }

    // A custom prop gets the raw value and converts it here. When the conversion gives nothing,
    // the view takes the volume of defaultView, which is -1 for an untouched probe.
    void setVolume(const core::Value& json, ProbeView& view, const ProbeView& defaultView) {
        auto ms = script::prop::as<script::prop::Double>(json);
        view.volumeMs = ms ? static_cast<std::int64_t>(*ms) : defaultView.volumeMs;
    }

    // Ties each script name to its handler. The template argument picks the conversion made before
    // a setter is called, so a string given for "count" is reported and setCount is not run.
    static void describe(script::ViewManagerSpec<ProbeManager, ProbeView>& spec) {
        spec.prop<script::prop::String>("label", &ProbeView::setLabel)
            .prop<script::prop::Integer>("count", &ProbeView::setCount)
            .customProp<script::prop::Double>("volume", &ProbeManager::setVolume)
            .event("onPing", &ProbeView::setOnPing)
            .method("poke", &ProbeManager::poke);
    }
};

// Constructed during static initialisation, so the name "Probe" is registered before any test body
// runs.
const script::ViewManagerRegistration<ProbeManager, ProbeView> probeRegistration("Probe");

// A record prop. The member initialisers are what a field keeps when the script leaves it out: {
// title: "first" } gives width 1 and no tags.
struct Card {
    std::string title;
    double width = 1;
    std::vector<std::string> tags;
    static void describe(script::RecordReader& r, Card& c) {
        r.field("title", c.title);
        r.field("width", c.width);
        r.field("tags", c.tags);
    }
};

// A module view with a record prop, an after-props hook, an event and async functions.
class CardView : public script::ModuleView {
public:
    using script::ModuleView::ModuleView;
    const char* className() const override { return "CardView"; }

    // The name must match the one listed in events() in CardModule; it is also the prop under
    // which a script passes its listener.
    script::EventSender onChange{*this, "onChange"};
    Card card;
    std::string note;
    // Keeps every call rather than the last one, so tests can check how often the hook ran and
    // find a note that a later update has overwritten.
    std::vector<std::string> hookSaw; // the card's title and the note at each after-props call
    bool hookOnMain = false;
};

// Defines the "Card" view with lambdas in place of a manager. The async functions cover a returned
// value, a thrown exception and a function that returns nothing.
class CardModule : public script::Module {
public:
    using script::Module::Module;
    script::ModuleDefinition definition() override {
        return script::ModuleDefinition("Card").view(
            script::ViewDefinitionOf<CardView>()
                .events({"onChange"})
                .prop("card", [](CardView& v, Card c) { v.card = std::move(c); })
                .prop("note", [](CardView& v, std::string n) { v.note = std::move(n); })
                .afterPropsUpdated([](CardView& v) {
                    // Title and note are joined as "first/a", so one entry shows which props had
                    // been applied when the hook ran.
                    v.hookSaw.push_back(v.card.title + "/" + v.note);
                    v.hookOnMain = core::RunLoop::main().isMainThread();
                })
                .asyncFunction("double", [](CardView&, double d) { return d * 2; })
                .asyncFunction("fail", [](CardView&) { throw std::runtime_error("no card today"); })
                .asyncFunction("announce", [](CardView& v, std::string what) {
                    // Sends the event from inside an async function, so a single call exercises
                    // both the listener and the promise.
                    v.onChange({{"what", what}});
                }));
    }
};

class TestModuleList : public script::ModuleList {
public:
    std::vector<script::ModuleClass> moduleClasses() const override {
        return {script::ModuleClass::of<CardModule>("CardModule")};
    }
};

// Registers the list under the fixed class name, the key under which a module list is looked up;
// this is how CardModule becomes known without being passed to start().
const script::ClassRegistration<script::ModuleList, TestModuleList>
    listRegistration(script::ModuleList::fixedClassName);

// Each test calls start() once with its bundle, waits for the views to appear, then checks them on
// the main thread. The bundle's script runs on another thread, so a check made without waiting
// could come too early.
class RuntimeTest : public testing::Test {
protected:
    // The launch options reach the script as initialProps and the frame as width and height, which
    // is where "hi 640x360" in the first test comes from.
    void start(const std::string& bundle) {
        run = std::make_unique<test::BundleRun>(bundle, gfx::Rect(0, 0, 640, 360),
                                                core::Object{{"greeting", "hi"}});
        window = run->window();
    }
    script::ScriptHostFactory& host() const { return run->host(); }

    // Turns the main run loop while waiting, since view updates are carried out there; blocking
    // this thread instead would keep the condition from coming true. Returns false when the limit
    // of 10 passes first.
    bool waitFor(const std::function<bool()>& condition) {
        return core::RunLoop::main().runUntil(condition, 10);
    }

    // The script views in the root view, in order.
    std::vector<std::shared_ptr<ui::View>> children() const { return run->children(); }
    // Null when there is no such child yet or it is of another type, so it can serve directly as a
    // wait condition.
    template <typename T> std::shared_ptr<T> child(std::size_t i) const { return run->child<T>(i); }

    // Gives up the test's own window reference first, so that it does not keep the window alive
    // past the end of the run.
    void TearDown() override {
        window.reset();
        run.reset();
    }

    test::TempDir dir;
    // Made before start() is called, so it also holds what is logged while the bundle loads.
    core::log::Capture log;
    std::unique_ptr<test::BundleRun> run;
    std::shared_ptr<ui::Window> window;
};

} // namespace

TEST_F(RuntimeTest, BundleMakesViewsAndGetsEventsBack) {
    start(R"js(
        vorn.registerApp("main", ({ rootTag, initialProps, width, height }) => {
            const probe = vorn.createView("Probe", {
                label: initialProps.greeting + " " + width + "x" + height,
                count: "many",   // fails conversion: skipped
                onPing: (e) => vorn.updateView(probe, { label: "ping " + e.n + " from " + (e.target === probe) }),
            });
            const text = vorn.createView("Text", { text: "hello", frame: { x: 10, y: 20, width: 100, height: 30 } });
            vorn.setChildren(rootTag, [probe, text]);
        });
    )js");
    // Both children are checked by type and place, which also confirms the order given to
    // setChildren.
    ASSERT_TRUE(waitFor([&] { return child<ProbeView>(0) && child<ui::Label>(1); }));
    auto probe = child<ProbeView>(0);
    EXPECT_EQ(probe->label, "hi 640x360");
    // "many" is not an integer, so the setter was skipped and the initial -1 is still there, while
    // the label from the same props was applied.
    EXPECT_EQ(probe->count, -1);
    EXPECT_TRUE(log.contains("Probe: prop count skipped: expected integer, got string"));
    EXPECT_EQ(child<ui::Label>(1)->text(), "hello");
    EXPECT_EQ(child<ui::Label>(1)->frame(), gfx::Rect(10, 20, 100, 30));

    ASSERT_TRUE(probe->onPing);
    // Calls the listener as native code would. The script answers with updateView from its own
    // thread, so the new label has to be waited for.
    probe->onPing({{"n", 5}});
    ASSERT_TRUE(waitFor([&] { return probe->label.starts_with("ping"); }));
    EXPECT_EQ(probe->label, "ping 5 from true");
}

TEST_F(RuntimeTest, AsyncFunctionsResolveAndReject) {
    start(R"js(
        vorn.registerApp("main", ({ rootTag }) => {
            const probe = vorn.createView("Probe", {});
            const card = vorn.createView("Card", { card: { title: "A", tags: ["x"] }, onChange: (e) => {
                vorn.updateView(probe, { label: "changed " + e.what });
            }});
            vorn.setChildren(rootTag, [probe, card]);
            vorn.callAsync(card, "double", 21).then((v) => vorn.updateView(probe, { count: v }));
            vorn.callAsync(card, "fail").catch((e) => vorn.updateView(probe, { label: "failed: " + e.message }));
            vorn.callAsync(card, "double", "x").catch((e) => vorn.updateView(probe, { volume: 1 }));
            vorn.callAsync(card, "nothing").catch((e) => console.log(e.message));
        });
    )js");
    // Three calls settle here: 21 doubled gives 42, "fail" rejects into the label, and passing "x"
    // where a number is expected rejects into volume 1.
    ASSERT_TRUE(waitFor([&] {
        auto p = child<ProbeView>(0);
        return p && p->count == 42 && p->label.starts_with("failed") && p->volumeMs == 1;
    }));
    // The message the script sees is the exception's text with the view and function name put
    // before it.
    EXPECT_EQ(child<ProbeView>(0)->label, "failed: Card.fail: no card today");
    auto card = child<CardView>(1);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->card.title, "A");
    EXPECT_TRUE(card->hookOnMain);

    // An event sent by an async function reaches the listener given as a prop; a function that
    // returns nothing resolves with undefined.
    const std::string probeTag = std::to_string(child<ProbeView>(0)->tag());
    // Evaluated from outside the bundle, whose constants are out of reach in this scope, so both
    // views are named by their tags.
    host().runtime()->evaluate("vorn.callAsync(" + std::to_string(card->tag()) +
                                   ", 'announce', 'now').then((v) => vorn.updateView(" + probeTag +
                                   ", { count: v === undefined ? 7 : -7 }));",
                               "t.js");
    // Waits for any count other than 42 instead of 7, so a wrong result of -7 fails the next check
    // at once and does not run into the time limit.
    ASSERT_TRUE(waitFor(
        [&] { return child<ProbeView>(0)->label == "changed now" && child<ProbeView>(0)->count != 42; }));
    EXPECT_EQ(child<ProbeView>(0)->count, 7);
}

// The after-props hook runs once per update, after all of its props, and only when one was applied;
// a record prop that fails keeps the view's value.
TEST_F(RuntimeTest, TheAfterPropsHookRunsOncePerUpdateAfterItsProps) {
    start(R"js(
        vorn.registerApp("main", ({ rootTag }) => {
            const card = vorn.createView("Card", { card: { title: "first", width: 2 }, note: "a" });
            vorn.setChildren(rootTag, [card]);
            vorn.updateView(card, { card: { title: "second", width: "wide" }, note: "b" });
            vorn.updateView(card, { card: { title: "skipped", width: "wide" } });
            vorn.updateView(card, { note: "c", card: { title: "third", width: NaN, tags: [] } });
        });
    )js");
    ASSERT_TRUE(waitFor([&] { return child<CardView>(0) && child<CardView>(0)->hookSaw.size() >= 3; }));
    auto card = child<CardView>(0);
    // Four updates give three entries. The second fails on width "wide" but applies its note,
    // giving "first/b"; the third applies nothing, so the hook does not run; the fourth gives
    // "third/c".
    EXPECT_EQ(card->hookSaw, (std::vector<std::string>{"first/a", "first/b", "third/c"}));
    EXPECT_TRUE(std::isnan(card->card.width)); // NaN stays a number
    EXPECT_TRUE(log.contains("Card: prop card skipped: width: expected number, got string"));
}

TEST_F(RuntimeTest, ManagerCommandsActOnlyWhenTheirOperationRunsOnTheMainThread) {
    // The flag is a global that outlives a test, so it is cleared before a bundle can call poke; a
    // leftover true would end the wait early and spoil the order check.
    pokeBlockRan = false;
    start(R"js(
        vorn.registerApp("main", ({ rootTag }) => {
            const probe = vorn.createView("Probe", { count: 1 });
            vorn.setChildren(rootTag, [probe]);
            vorn.callViewManager("Probe", "poke", probe, 12.9);
        });
    )js");
    ASSERT_TRUE(waitFor([&] { return pokeBlockRan.load(); }));
    EXPECT_TRUE(pokeMethodRanOffMain);
    EXPECT_TRUE(pokeBlockOnMain);
    EXPECT_TRUE(pokeBlockFoundProbe);
    // The block ran after the view operations queued before it.
    EXPECT_EQ(child<ProbeView>(0)->count, 12);
}

TEST_F(RuntimeTest, ScriptErrorsAreReportedAndTheRuntimeGoesOn) {
    // The errors below are intended. Turning the echo off keeps them out of the output, while the
    // capture still records them.
    core::log::setEchoToStandardError(false);
    start(R"js(
        vorn.registerApp("main", ({ rootTag }) => {
            vorn.setChildren(rootTag, [vorn.createView("Probe", { label: "alive" })]);
        });
        (async () => { throw new TypeError("late"); })();
        undefinedFunction();
    )js");
    // The app was registered before the line that throws, so its view must still appear.
    ASSERT_TRUE(waitFor([&] { return child<ProbeView>(0) != nullptr; }));
    EXPECT_TRUE(log.contains("Script error: " + run->bundlePath() +
                             ":6: ReferenceError: undefinedFunction is not defined"));
    host().runtime()->evaluate("\n\nvorn.createView('Nope', {});", "other.js");
    // Must be the last script sent: it does not end by itself, so a later one would not get its
    // turn. The end of the test then shows that a busy script can be stopped.
    host().runtime()->evaluate("for (;;) {}", "spin.js"); // stopped when the runtime goes
    // The three are the ReferenceError, the unhandled rejection and the unknown view name; the
    // endless loop adds none.
    ASSERT_TRUE(waitFor([&] { return host().runtime()->errorCount() >= 3; }));
    EXPECT_TRUE(log.contains("Script error: other.js:3: Error: no native view is named Nope"));
    EXPECT_TRUE(log.contains("Script error: " + run->bundlePath() +
                             ":5: unhandled promise rejection: TypeError: late"));
    core::log::setEchoToStandardError(true);
}

// A module view's props are converted where they are, by the rules by which a value crosses: what
// crossing drops is absent, what it refuses fails the prop (also in a member no field takes), a
// mismatch is reported as for a value that crossed, and every getter is read once.
TEST_F(RuntimeTest, ModulePropsConvertByTheRulesOfCrossing) {
    core::log::setEchoToStandardError(false);
    // The view is put on globalThis so that the scripts evaluated later, outside this function,
    // can refer to it as card.
    start(R"js(
        vorn.registerApp("main", ({ rootTag }) => {
            globalThis.card = vorn.createView("Card", { card: { title: "first" } });
            vorn.setChildren(rootTag, [card]);
        });
    )js");
    ASSERT_TRUE(waitFor([&] { return child<CardView>(0) != nullptr; }));
    auto card = child<CardView>(0);
    // The rows run in order on the same card, so each expectation builds on the row before. The
    // last two rows fail and therefore expect what the second one left: "read", 3 and no tags.
    // That row also shows that a record is filled from a fresh Card, since the tag "a" of the
    // first row is gone.
    const struct {
        const char* script;
        const char* title;
        double width;
        std::vector<std::string> tags;
    } cases[] = {
        {"vorn.updateView(card, { card: { title: 'kept', width: undefined, tags: ['a'], tap: () => 1, "
         "[Symbol('s')]: 1 } });",
         "kept",
         1,
         {"a"}},
        {"let reads = 0; vorn.updateView(card, { card: { get title() { reads++; return 'read'; }, width: 3 } "
         "}); "
         "vorn.updateView(card, { note: 'reads ' + reads });",
         "read",
         3,
         {}},
        {"vorn.updateView(card, { card: { title: 'refused', extra: [1, 2n] } });", "read", 3, {}},
        {"vorn.updateView(card, { card: { title: 'mismatch', tags: ['a', undefined] } });", "read", 3, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case ends by setting the note to its own marker. Updates arrive in order, so once
        // the marker is seen the case's own update has been applied or refused.
        const std::string marker = "case " + std::to_string(++n);
        host().runtime()->evaluate(
            std::string(c.script) + " vorn.updateView(card, { note: '" + marker + "' });", "case.js");
        ASSERT_TRUE(waitFor([&] { return card->note == marker; })) << c.script;
        EXPECT_EQ(card->card.title, c.title) << c.script;
        EXPECT_EQ(card->card.width, c.width) << c.script;
        EXPECT_EQ(card->card.tags, c.tags) << c.script;
    }
    // The second case writes its read count into the note, which the marker then replaces, so the
    // value has to be looked for in the hook's history. A getter read twice would have left
    // "read/reads 2".
    EXPECT_NE(std::find(card->hookSaw.begin(), card->hookSaw.end(), "read/reads 1"), card->hookSaw.end());
    // No field is called extra, yet its BigInt fails the whole prop, and the path in the message
    // leads to the exact element.
    EXPECT_TRUE(log.contains("view " + std::to_string(card->tag()) +
                             ": prop card skipped: card.extra[1]: a BigInt cannot cross to native code"));
    // Inside an array, undefined crosses as null and keeps its place, so the mismatch is reported
    // at index 1 as null.
    EXPECT_TRUE(log.contains("Card: prop card skipped: tags[1]: expected string, got null"));
    core::log::setEchoToStandardError(true);
}

// A script that allocates without end is stopped with an out-of-memory error, reported like any
// script error, whether it fills the collected heap or what its objects hold outside it; the
// runtime goes on.
TEST_F(RuntimeTest, AnAllocatingLoopRunsOutOfMemoryAndTheRuntimeGoesOn) {
    // The limit is static and outlasts this test, so the old value is kept and put back at the
    // end.
    const std::size_t before = script::ScriptEngine::heapLimit();
    // 32 shifted left by 20 is 33,554,432 bytes, the 32 MB named in the expected message.
    script::ScriptEngine::setHeapLimit(32u << 20);
    core::log::setEchoToStandardError(false);
    start(R"js(
        vorn.registerApp("main", ({ rootTag }) => {
            vorn.setChildren(rootTag, [vorn.createView("Probe", { label: "alive" })]);
        });
    )js");
    ASSERT_TRUE(waitFor([&] { return child<ProbeView>(0) != nullptr; }));
    const std::string probe = std::to_string(child<ProbeView>(0)->tag());
    // The first loop fills the heap with many small objects. The second makes arrays of 65,536
    // numbers, about 512 KB each at eight bytes a number, so some 64 of them reach the limit with
    // few objects.
    const struct {
        const char* what;
        const char* loop;
    } loops[] = {
        {"objects",
         "(() => { const keep = []; for (let i = 0;; i++) keep.push({ i, text: 'item ' + i }); })();"},
        {"elements", "(() => { const keep = []; for (;;) keep.push(new Array(1 << 16).fill(0.5)); })();"},
    };
    for (const auto& c : loops) {
        // Taken afresh for each loop, so the check below asks for exactly one more error per loop.
        const std::size_t errors = host().runtime()->errorCount();
        host().runtime()->evaluate(c.loop, "loop.js");
        // Queued behind the loop, so the label can change only after the loop has been stopped and
        // the runtime has taken the next script.
        host().runtime()->evaluate("vorn.updateView(" + probe + ", { label: '" + c.what + "' });",
                                   "after.js");
        EXPECT_TRUE(waitFor([&] { return child<ProbeView>(0)->label == c.what; })) << c.what;
        EXPECT_EQ(host().runtime()->errorCount(), errors + 1) << c.what;
    }
    EXPECT_TRUE(
        log.contains("Script error: loop.js:1: out of memory: the script heap went past its limit of 32 MB"));
    core::log::setEchoToStandardError(true);
    script::ScriptEngine::setHeapLimit(before);
}

TEST_F(RuntimeTest, TimersRunOnTheRunLoopsClock) {
    // Must exist before start(), so that the script's timers are set on the manual clock and not
    // on the real one.
    test::ManualTime time;
    start(R"js(
        vorn.registerApp("main", ({ rootTag }) => {
            const probe = vorn.createView("Probe", { count: 0 });
            vorn.setChildren(rootTag, [probe]);
            let n = 0;
            const id = setInterval(() => { n++; vorn.updateView(probe, { count: n }); if (n === 3) clearInterval(id); }, 500);
            setTimeout((word) => vorn.updateView(probe, { label: word }), 1200, "late");
            clearTimeout(setTimeout(() => vorn.updateView(probe, { label: "cancelled" }), 100));
        });
    )js");
    ASSERT_TRUE(waitFor([&] { return child<ProbeView>(0) && child<ProbeView>(0)->count == 0; }));
    auto probe = child<ProbeView>(0);
    // After the clock moves, a marker sent through the script thread shows that everything the
    // timers queued before it has reached the view.
    int marker = 0;
    // Moves the clock by the given seconds and returns once the marker has made the trip. The
    // marker travels in the volume prop because count and label are what the test checks. A failed
    // ASSERT leaves just this lambda, not the test.
    auto step = [&](double seconds) {
        time.advance(seconds);
        ++marker;
        host().runtime()->evaluate("vorn.updateView(" + std::to_string(probe->tag()) +
                                       ", { volume: " + std::to_string(marker) + " });",
                                   "marker.js");
        ASSERT_TRUE(waitFor([&] { return probe->volumeMs == marker; }));
    };
    // The clock stands at 0.4 s: the interval of 500 ms is not due yet, and the cleared timeout of
    // 100 ms would have shown "cancelled" by now.
    step(0.4);
    EXPECT_EQ(probe->count, 0);
    EXPECT_EQ(probe->label, "");
    step(0.2);
    EXPECT_EQ(probe->count, 1);
    // At 1.3 s the ticks of 0.5 and 1.0 s have run, and so has the timeout of 1.2 s, whose extra
    // argument arrives as the label.
    step(0.7);
    EXPECT_EQ(probe->count, 2);
    EXPECT_EQ(probe->label, "late");
    // The third tick, due at 1.5 s, clears the interval from inside its own callback. The clock
    // goes on to 3.3 s, and the count must stay at 3.
    step(1.0);
    step(1.0);
    EXPECT_EQ(probe->count, 3);
}

TEST_F(RuntimeTest, DebugAidsSeeTheWindow) {
    // The path is spliced into the script's text below, inside a quoted string.
    std::string png = dir.file("shot.png");
    start(R"js(
        vorn.registerApp("main", ({ rootTag }) => {
            const text = vorn.createView("Text", { text: "dumped", frame: { x: 1, y: 2, width: 50, height: 20 } });
            vorn.setChildren(rootTag, [text]);
            debug.dumpViews().then((tree) => {
                const label = tree.subviews[0].subviews[0];
                return debug.snapshot(")js" +
          png + R"js(").then(() => vorn.updateView(text, { text: label.text + " " + label.tag }));
            });
        });
    )js");
    // The text changes after both promises have resolved, so this one wait covers the dump and the
    // snapshot, and the file can be checked right after it.
    ASSERT_TRUE(waitFor([&] { return child<ui::Label>(0) && child<ui::Label>(0)->text() != "dumped"; }));
    auto label = child<ui::Label>(0);
    EXPECT_EQ(label->text(), "dumped " + std::to_string(label->tag()));
    EXPECT_TRUE(core::paths::fileExists(png));
}

TEST_F(RuntimeTest, BundleKnowsWhereItsPackageLies) {
    // The main bundle is shared by the whole process, so it is saved here and restored at the end
    // for the tests that follow.
    auto before = core::Bundle::main();
    // Has to come before start(), since the script reads packagePath as soon as its app runs.
    core::Bundle::setMain(std::make_shared<core::Bundle>(dir.path()));
    start(R"js(
        vorn.registerApp("main", ({ rootTag }) => {
            vorn.setChildren(rootTag, [vorn.createView("Text", { text: vorn.packagePath })]);
        });
    )js");
    ASSERT_TRUE(waitFor([&] { return child<ui::Label>(0) != nullptr; }));
    EXPECT_EQ(child<ui::Label>(0)->text(), dir.path());
    core::Bundle::setMain(before);
}

TEST_F(RuntimeTest, ANullTextPropGivesWhatAFreshLabelHas) {
    start(R"js(
        vorn.registerApp("main", ({ rootTag }) => {
            const text = vorn.createView("Text", { text: "t", fontWeight: 900, numberOfLines: 3 });
            vorn.setChildren(rootTag, [text]);
            setTimeout(() => vorn.updateView(text, { fontWeight: null, numberOfLines: null, text: "reset" }), 0);
        });
    )js");
    // "reset" travels in the same update as the two nulls, so seeing it means that they have been
    // handled too.
    ASSERT_TRUE(waitFor([&] { return child<ui::Label>(0) && child<ui::Label>(0)->text() == "reset"; }));
    auto label = child<ui::Label>(0);
    // The bundle first set 900 and 3, so 400 and 1 show that null puts the defaults back and does
    // not leave the old values.
    EXPECT_EQ(label->font().numericWeight(), 400);
    EXPECT_EQ(label->numberOfLines(), 1);
}

TEST_F(RuntimeTest, StringsCrossWholeWithNulsAndLoneSurrogates) {
    start(R"js(
        vorn.registerApp("main", ({ rootTag }) => {
            vorn.setChildren(rootTag, [vorn.createView("Text", { text: "a\u0000b\uD800c" })]);
        });
    )js");
    ASSERT_TRUE(waitFor([&] { return child<ui::Label>(0) != nullptr; }));
    // The length is given because a plain C string would end at the NUL: a, NUL and b, three bytes
    // for U+FFFD in place of the lone surrogate, and c make 7. The literal is split before "c"
    // because c is a hex digit and would be read as part of the escape \xBD.
    EXPECT_EQ(child<ui::Label>(0)->text(), std::string("a\0b\xEF\xBF\xBD"
                                                       "c",
                                                       7));
}
